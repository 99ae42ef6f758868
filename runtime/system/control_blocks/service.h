// The request handling of QELCBR00.
#pragma once

#include "qel/resource.h"

namespace qel::system {

// The node's resource also keeps the configuration files and passes report commands on. A co-processor's
// works on the running directory only, and lets only other control-block resources change that.
enum class ServiceHost { node, coprocessor };

// Answers or refuses any message but the resource's own start and stop.
void serve_control_block_message(const Resource& self, ServiceHost host, Message message);

// The parts of it, each of which takes the message.
void serve_command(const Resource& self, ServiceHost host, Message message);
void serve_list(const Resource& self, Message message);

// Answers whatever the message's flags say: a sender that did not ask finds the answer on its queue.
void cbr00_reply(Message message, Result result, Result reason = 0);

}  // namespace qel::system
