// What the stubs for administrators share: the caller chooses whether to wait.
#pragma once

#include "qel/messaging.h"

namespace qel {

// As send_request(), but without the block's `answer_wanted` it returns once the request is queued.
Result call_utility(ParameterBlock& block, MessageType type, std::size_t length, void* record);

}  // namespace qel
