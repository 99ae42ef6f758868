// Hands log entries on, as alert requests, to the node's network-management destinations.
#pragma once

#include "logging/qelblr00/entry.h"

namespace qel::logging {

// Does nothing for an entry that the forwarding level does not admit. The inserts must have their texts.
void forward_as_alert(const Resource& logger, const Entry& entry);

}  // namespace qel::logging
