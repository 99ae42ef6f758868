// What a distribution program does with a message as it takes it from its queue.
#pragma once

#include "distribution/support/clm_messages.h"
#include "qel/messaging.h"

namespace qel::distribution {

// Converts the data of a message that came in transfer form by the template of its code; a block's data
// are carried as bytes. Others are left as they are.
Result to_internal_data(Message& message);

// The code that the data begin with; blank when they are too short.
Code code_of(const MessageHeader& message);

}  // namespace qel::distribution
