// A data message or an alert sent to a distribution group of this node: the group resource gives the
// members one at a time, and each gets a copy from the original sender, sent as the original would have been.
#include "runtime/services/group_delivery.h"

#include "qel/groups.h"
#include "runtime/kernel/interactions.h"
#include "runtime/services/routing.h"

namespace qel::services {
namespace {

class Expansion {
 public:
  Expansion(const ParameterBlock& sender, const RESNAME& group, Timeout wait)
      : block_(services::name_of(*sender.caller), group.view(), wait) {}

  // The next member's name; false after the last, or a failure, which result() then gives.
  bool next(RESNAME& member) {
    if (ended_) return false;
    result_ = send_request(block_, MessageType::group_expansion, sizeof body_, &body_);
    ended_ = result_ != rc::ok;
    if (result_ != rc::ok && result_ != rc::last_member) return false;
    member = RESNAME(name_at(body_.member.data()));
    if (result_ == rc::last_member) {
      // The last member leaves the list in place until it is ended.
      ExpansionRequest end{.handle = body_.handle, .index = 0};
      send_request(block_, MessageType::group_expansion, sizeof end, &end);
      result_ = rc::ok;
    }
    return true;
  }

  Result result() const { return result_; }

 private:
  Call block_;
  ExpansionRequest body_{};
  Result result_ = rc::ok;
  bool ended_ = false;
};

// The route of a message that goes to a group's members; null for any other.
std::optional<Route> group_route(const MessageHeader& message) {
  if (!reaches_members(message.MSGTYPE)) return std::nullopt;
  Route route;
  if (find_route(message.MSGDST.view(), message.MSGTYPE, route) != rc::ok || !route.addressee ||
      route.addressee->kind != Kind::group) {
    return std::nullopt;
  }
  return route;
}

}  // namespace

void note_departure(MessageHeader& message) noexcept {
  const RoutingArea* routing = routing_area(message);
  if (!reaches_members(message.MSGTYPE) || message.from_other_node() || !routing ||
      message.MSGFLAGS.has(MessageFlag::data_only)) {
    return;
  }
  if (message.sequence == 0) message.sequence = kernel::next_sequence();
  kernel::node_state().departures.note({.sender = canonical_name(message.MSGSRC.view()),
                                        .destination = canonical_name(message.MSGDST.view()),
                                        .partner = routing->receiving_side,
                                        .sequence = message.sequence});
}

bool came_back_from(const MessageHeader& handed_back, const NodeName& partner) noexcept {
  return kernel::node_state().departures.take({.sender = canonical_name(handed_back.MSGDST.view()),
                                               .destination = canonical_name(handed_back.MSGSRC.view()),
                                               .partner = partner,
                                               .sequence = handed_back.sequence});
}

bool goes_to_group(const MessageHeader& message) noexcept { return group_route(message).has_value(); }

bool goes_to_removed_group(const MessageHeader& message) noexcept {
  const std::optional<Route> route = group_route(message);
  return route && route->addressee->status.has(Status::definition_removed);
}

std::optional<Result> deliver_to_group(ParameterBlock& block, Message& message, TemplateOptions* options,
                                       const CopySender& send_one) {
  const std::optional<Route> route = group_route(*message);
  if (!route) return std::nullopt;
  if (route->addressee->status.has(Status::definition_removed)) return rc::unknown_destination;
  return deliver_to_members(block, route->name, message, options, send_one, forever);
}

Result deliver_to_members(ParameterBlock& block, const RESNAME& group, Message& message,
                          TemplateOptions* options, const CopySender& send_one, Timeout wait) {
  Expansion expansion(block, group, wait);
  Result first_failure = rc::ok;
  for (RESNAME member; expansion.next(member);) {
    Message copy = copy_of(*message);
    Result result = copy ? rc::ok : rc::no_memory;
    if (copy) {
      copy->MSGDST = canonical_name(member.view());
      result = encode_for_destination(copy, options);
    }
    // Each copy is sent as it is: a member is never expanded again.
    if (result == rc::ok) result = send_one(block, std::move(copy));
    if (first_failure == rc::ok) first_failure = result;
  }
  // A group resource that fails in mid-list leaves the rest without their copies.
  return first_failure != rc::ok ? first_failure : expansion.result();
}

}  // namespace qel::services
