// The router, which runs as QELICR00 and as QELICR01. The transports queue to it whatever arrives; it
// delivers that on this node or sends it on towards another.
#include <algorithm>
#include <atomic>
#include <list>
#include <memory>
#include <thread>

#include "qel/resource.h"
#include "runtime/kernel/entry_ref.h"
#include "runtime/services/delivery.h"
#include "runtime/services/group_delivery.h"
#include "transport/common/blocks.h"
#include "transport/common/intake.h"

namespace qel::transport {
namespace {

// Ends the life of a message that route tables send in a circle.
constexpr std::uint16_t most_hops = 16;
// How long a group's resource on another node may take for each member, and a member's node for the
// receipt of its copy.
constexpr Timeout group_answer_wait = 120'000;

// What the threads of a transport, or the parts of one node, tell each other.
constexpr MessageType internal_types[] = {
    MessageType::none,
    MessageType::partner_stopped,
    MessageType::name_done,
    MessageType::session_control,
    MessageType::resource_failed,
    MessageType::process_ended,
    MessageType::logger_handover,
};
constexpr std::string_view internal_sender = "MAP_THREAD";

bool is_internal_notice(const MessageHeader& message) {
  return std::ranges::count(internal_types, message.MSGTYPE.get()) != 0 ||
         message.MSGSRC.view().starts_with(internal_sender);
}

// The partner blocks that messages came from. Each is looked for under its adapter once, and again only
// when its slot no longer holds that partner. Beyond that many partners the oldest are looked for again.
class KnownPartners {
 public:
  // As tp_name_check finds it, or null.
  DirectoryEntry* find(const DirectoryEntry& adapter, const NodeName& name) {
    DirectoryEntry* found = known_.find([&](const DirectoryEntry& block) {
      return block.kind == Kind::network_name && side_of(block) == Side::remote && block.owner == &adapter &&
             network_name(block) == name;
    });
    if (found) return found;
    tp_name_check(found, adapter, name, Side::remote);
    if (found) known_.keep(*found);
    return found;
  }

 private:
  kernel::EntryCache<64> known_;
};

// Says how the partner represents data, and which entry stands for the sender on this node: `named`, the
// entry of the sender's name, if it is one for a remote resource.
void describe_origin(MessageHeader& message, const RoutingArea& routing, KnownPartners& partners,
                     DirectoryEntry* named) {
  DirectoryEntry* partner = partners.find(*routing.arrived_on, routing.sending_side);
  if (!partner) return;
  const auto& definition = kernel::definition_of<NetworkNameDefinition>(*partner);
  message.MSGARCH = definition.representation;
  if (definition.code_page != 0) message.MSGCODEPAGE = definition.code_page;
  message.MSGSRCCB = named && named->kind == Kind::remote ? named : partner;
}

class Router : public Server {
 public:
  Router() : Server(system_name::router) {}

 private:
  void serve(Message message) override {
    const RoutingArea* routing = routing_area(*message);
    if (!message->from_other_node() || !routing || !routing->arrived_on) {
      refuse(std::move(message), rc::not_served);
      return;
    }
    if (is_internal_notice(*message)) return;
    // One look-up of the sender serves both questions about it.
    const RESNAME sender_name = canonical_name(message->MSGSRC.view());
    DirectoryEntry* const sender = kernel::find_canonical(sender_name);
    if (message->MSGFLAGS.has(MessageFlag::data_only)) {
      message->MSGFLAGS.clear(MessageFlag::data_only);
      message->MSGDST = make_name(routing->receiving_side.view());
    } else if (!is_response(message->MSGTYPE) && claims_local_sender(sender_name, sender)) {
      log_failure(*message, rc::unknown_caller);
      return turn_back(std::move(message), rc::unknown_caller);
    }
    describe_origin(*message, *routing, partners_, sender);

    const Result result = pass_on(message);
    if (result == rc::ok || is_response(message->MSGTYPE)) return;
    if (!message->wants_answer()) log_failure(*message, result);
    tp_answer(std::move(message), result);
  }

  bool may_stop(Message& command) override {
    if (!command->from_other_node() || !claims_local_sender(*command)) return true;
    serve(std::move(command));
    return false;
  }

  void drain(Message message) override { turn_back(std::move(message), rc::stopping); }

  Result on_stop() override {
    expansions_.clear();
    return rc::ok;
  }

  // A failure leaves the message with the caller.
  Result pass_on(Message& message) {
    services::Route route;
    const Result found = services::find_route(message->MSGDST.view(), message->MSGTYPE, route);
    if (is_handed_back(*message, route)) {
      if (services::came_back_from(*message, routing_area(*message)->sending_side))
        return expand_for_sender(message);
      // Not what a resource here sent that partner: it would have copies sent in that resource's name.
      log_failure(*message, rc::no_such_request);
      return rc::no_such_request;
    }
    // Answers to what this router asked for come back from other nodes through its own queue.
    if (route.name == name()) return is_awaited_answer(*message) ? deliver(message) : rc::not_served;
    if (services::goes_to_removed_group(*message)) return rc::unknown_destination;
    if (services::goes_to_group(*message)) return hand_back(message);
    if (route.partner) {
      if (message->hops >= most_hops) return rc::unknown_destination;
      ++message->hops;
    } else if (message->wants_answer() && is_receipted(message->MSGTYPE)) {
      return deliver_with_receipt(message, route, found);
    }
    return services::deliver_along(message, route, found);
  }

  static bool is_awaited_answer(const MessageHeader& message) {
    return message.is_answer() && message.MSGFLAGS.has(MessageFlag::answer_wanted);
  }

  static Result deliver_with_receipt(Message& message, services::Route& route, Result found) {
    Message receipt = with_new_data(*message, 0);
    if (!receipt) return rc::no_memory;
    message->MSGFLAGS.clear(MessageFlag::answer_wanted);
    tp_answer(std::move(receipt), services::deliver_along(message, route, found));
    return rc::ok;
  }

  // What another node sends to a group of this node goes back whole to that node, whose router sends each
  // member its copy: a copy for a resource of the sender's own node could come from no other. The reason
  // counts how often copies of the message came back, so that groups that name each other as plain members
  // do not send it round for ever.
  Result hand_back(Message& message) const {
    if (message->hops >= most_hops) return rc::unknown_destination;
    message->MSGRC = rc::group_of_answering_node;
    message->MSGREASON = message->hops;
    const MessageHeader header = *message;
    const Result result = QEL_CMD_RESP(message.release());
    if (result != rc::ok) log_failure(header, result);
    return rc::ok;
  }

  // A message of a resource of this node, handed back by the node of the group that it was sent to.
  static bool is_handed_back(const MessageHeader& message, const services::Route& route) {
    return message.is_answer() && message.MSGRC == rc::group_of_answering_node &&
           services::reaches_members(request_of(message.MSGTYPE)) && !route.partner && route.addressee;
  }

  // Makes the message that was sent out of what came back: from this node's sender to the group.
  static void restore_original(MessageHeader& message) {
    std::swap(message.MSGSRC, message.MSGDST);
    message.MSGTYPE = request_of(message.MSGTYPE);
    message.MSGSRCCB = kernel::find_canonical(message.MSGSRC);
    message.MSGDSTCB = nullptr;
    message.MSGFLAGS.clear({MessageFlag::answer_wanted, MessageFlag::from_other_node,
                            MessageFlag::from_disk_queue, MessageFlag::data_only,
                            MessageFlag::in_transit_bits});
    message.routing_offset = 0;
    message.origin_node = this_node();
    message.MSGARCH = own_representation;
    message.hops = message.MSGREASON + 1;
    message.MSGRC = message.MSGREASON = 0;
  }

  // The group resource may need this router for a nested group's table on another node, and the receipts
  // of the copies come through it, so the members are asked for on a thread of its own. The requests to the
  // group's resource go in this router's name; each copy goes from the sender, with a receipt from another
  // node when the sender asked for one. The sender's own receipt goes once every member has had its copy,
  // with the result.
  Result expand_for_sender(Message& handed_back) {
    std::erase_if(expansions_, [](const Expansion& expansion) { return expansion.done->load(); });
    Message receipt;
    if (handed_back->MSGFLAGS.has(MessageFlag::answer_wanted)) {
      receipt = with_new_data(*handed_back, 0);
      if (!receipt) return rc::no_memory;
      receipt->MSGREASON = 0;
    }
    const RESNAME group = handed_back->MSGSRC;
    Message message = std::move(handed_back);
    restore_original(*message);
    auto done = std::make_shared<std::atomic<bool>>(false);
    expansions_.push_back({done, std::jthread([this, done, group, message = std::move(message),
                                               receipt = std::move(receipt)]() mutable {
                             send_copies(group, message, std::move(receipt));
                             done->store(true);
                           })});
    return rc::ok;
  }

  // On an expansion's own thread.
  void send_copies(const RESNAME& group, Message& message, Message receipt) const {
    Call block(name(), group.view(), group_answer_wait);
    block.answer_wanted = receipt ? 1 : 0;
    const Result result =
        services::deliver_to_members(block, group, message, nullptr, services::post_as_is, group_answer_wait);
    if (!receipt) return;
    receipt->MSGRC = result;
    deliver(receipt);
  }

  // Not for a log record, whose failure could be sent back as the next one, nor for a broadcast, which
  // goes to whoever happens to be there.
  void log_failure(const MessageHeader& message, Result result) const {
    if (services::is_log(message.MSGTYPE) || message.MSGTYPE == MessageType::broadcast) return;
    log(message.MSGTYPE, result, {.origin = message.MSGSRC.view(), .destination = message.MSGDST.view()});
  }

  struct Expansion {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };

  KnownPartners partners_;
  std::list<Expansion> expansions_;
};

}  // namespace
}  // namespace qel::transport

int main(int argc, char** argv) { return qel::transport::Router().run(argc, argv); }
