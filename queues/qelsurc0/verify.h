// Checks a keyed queue's data file, its indexes and its server against one another.
#pragma once

#include <functional>

#include "queues/files/queue_files.h"

namespace qel::queues {

// Reads the element with this key 0 through the queue server; throws when that fails.
using ElementSource = std::function<void(ByteView key, ByteSpan element)>;

// Throws the first difference.
void verify_copy(const QueueDefinition& queue, Copy copy, const ElementSource& served);

}  // namespace qel::queues
