// What is sent to a distribution group reaches its members.
#pragma once

#include <functional>
#include <optional>

#include "qel/messaging.h"

namespace qel::services {

// What a group's members get copies of: data messages and alerts. Any other message for a group goes to the
// group resource.
constexpr bool reaches_members(MessageType type) {
  return type == MessageType::data || type == MessageType::alert;
}

// Notes a data message or an alert of this node that leaves for another, whose group it may be for; one
// without a sequence number gets one of its own, so that its hand-back fits it alone. The message has
// been addressed.
void note_departure(MessageHeader& message) noexcept;
// True once for a message handed back by `partner` that note_departure() saw leave for it.
bool came_back_from(const MessageHeader& handed_back, const NodeName& partner) noexcept;

// Sends one copy for a member, as it is.
using CopySender = std::function<Result(ParameterBlock&, Message)>;

// A data message or an alert whose destination is a group of this node, which deliver_to_group() serves.
bool goes_to_group(const MessageHeader& message) noexcept;
// A group of this node whose definition has been removed, which is no destination any more.
bool goes_to_removed_group(const MessageHeader& message) noexcept;

// For a data message or an alert whose destination is a group of this node: has the group resource give
// the members and sends each a copy with `send_one`, encoded for its node by `options`. The result is 0 when
// every member got its copy, else the first failure; an empty group gives rc::group_is_empty and a removed
// one rc::unknown_destination. Nothing for any other message, which goes its usual way.
std::optional<Result> deliver_to_group(ParameterBlock& block, Message& message, TemplateOptions* options,
                                       const CopySender& send_one);

// As deliver_to_group(), for `group` wherever it lies: the requests to its group resource go in the name of
// the block's caller, and each waits at most `wait` for its answer.
Result deliver_to_members(ParameterBlock& block, const RESNAME& group, Message& message,
                          TemplateOptions* options, const CopySender& send_one, Timeout wait);

// post() with the template that encodes the message, or a copy of it for a group's member, for a node of
// another representation; post() takes the block's work area.
Result post_encoded(ParameterBlock& block, Message message, TemplateOptions* options) noexcept;

// post() for a message that goes as it is, such as a copy for a group's member, which is never expanded
// again: with the block's `answer_wanted` and a time-out, one for another node waits for its receipt.
Result post_as_is(ParameterBlock& block, Message message) noexcept;

}  // namespace qel::services
