// What is sent to a distribution group reaches its members.
#pragma once

#include <functional>
#include <optional>

#include "qel/messaging.h"

namespace qel::services {

// A data message or an alert whose destination is a group of this node, which deliver_to_group() serves.
bool goes_to_group(const MessageHeader& message) noexcept;

// For a data message or an alert whose destination is a group of this node: has the group resource give
// the members and sends each a copy with `send_one`, encoded for its node by `options`. The result is 0 when
// every member got its copy, else the first failure; an empty group gives rc::group_is_empty and a removed
// one rc::unknown_destination. Nothing for any other message, which goes its usual way.
std::optional<Result> deliver_to_group(ParameterBlock& block, Message& message, TemplateOptions* options,
                                       const std::function<Result(ParameterBlock&, Message)>& send_one);

// post() with the template that encodes the message, or a copy of it for a group's member, for a node of
// another representation; post() takes the block's work area.
Result post_encoded(ParameterBlock& block, Message message, TemplateOptions* options) noexcept;

}  // namespace qel::services
