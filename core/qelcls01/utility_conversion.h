// The conversions of a queue-utility request for a partner of another representation.
#pragma once

#include "qel/queue_utility.h"

namespace qel::queues {

// Both are ConvertCallbacks; a failure leaves the message as it was.
Result encode_utility_body(MessageHeader** message);
Result decode_utility_body(MessageHeader** message);

}  // namespace qel::queues
