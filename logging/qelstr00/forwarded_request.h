// Trace requests on their way between the trace resources of two nodes: the whole request, header and
// all, is the data of a data message.
#pragma once

#include "qel/record_template.h"
#include "qel/resource.h"

namespace qel::logging {

// The data of such a data message, and the layout that converts them for a node of another representation.
struct ForwardedRequest {
  std::string data;
  Template layout;
};

ForwardedRequest stdt_out(const MessageHeader& request);

// Sends it to the block's target. The reason is left in the block.
Result send_forwarded(Call& block, const ForwardedRequest& forwarded);

// Replaces a forwarding message by the message in it, whose lengths are checked against what has arrived.
Result stdt_in(Message& forwarded);

}  // namespace qel::logging
