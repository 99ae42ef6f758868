// A broadcast on its way to another node: the whole message, with its header in transfer form, is the data
// of a request to that node's broadcast resource.
#pragma once

#include "qel/messaging.h"

namespace qel::broadcast {

Result wrap(const MessageHeader& broadcast, std::string& data);
// Makes an ordinary message again, of the length that has arrived; nothing in it leads into the other node.
Result unwrap(ByteView data, Message& broadcast);

}  // namespace qel::broadcast
