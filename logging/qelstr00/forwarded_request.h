// Trace requests on their way between the trace resources of two nodes: the whole request, header and
// all, is the data of a data message.
#pragma once

#include "qel/resource.h"

namespace qel::logging {

// Sends the request to the block's target. The reason is left in the block.
Result stdt_out(Call& block, const MessageHeader& request);

// Replaces a forwarding message by the message in it, whose lengths are checked against what has arrived.
Result stdt_in(Message& forwarded);

}  // namespace qel::logging
