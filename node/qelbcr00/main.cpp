// QELBCR00, the broadcast resource: gives a copy of each broadcast to the matching resources of this node,
// and relays it to the broadcast resources of other nodes.
#include <mutex>

#include "node/qelbcr00/partners.h"
#include "node/qelbcr00/pattern.h"
#include "node/qelbcr00/relay_form.h"
#include "node/qelbcr00/relay_rules.h"
#include "qel/broadcast/msg.h"
#include "qel/directory_notice.h"
#include "qel/resource.h"
#include "runtime/kernel/directory.h"

namespace qel::broadcast {
namespace {

// Marks a relay that has come in, and is taken off again before copies are given out on this node.
constexpr Flags<MessageFlag> arrival_bits{MessageFlag::from_other_node, MessageFlag::in_transit_bits};

Scope scope_of(const MessageHeader& message) {
  return Scope(message.MSGFLAGS.word() & static_cast<std::uint16_t>(MessageFlag::scope_bits));
}

// The copy keeps the pattern as its destination.
void deliver_copy(const MessageHeader& broadcast, const RESNAME& receiver) {
  Message copy = copy_of(broadcast);
  DirectoryEntry* queue = nullptr;
  if (!copy || QEL_VALIDATE(nullptr, receiver.data(), Validation::running, &queue, nullptr) != rc::ok) return;
  // The entry comes back from the validation with its lock held, so the guard adopts it and only
  // has to unlock.
  const Locked lock(std::adopt_lock, queue->lock);
  // After a success the message belongs to the queue and must not be freed here; after a failure
  // the copy still owns it.
  if (QEL_ADDMSG(copy.get(), queue) == rc::ok) (void)copy.release();
}

// Expects data that are decoded already, since it marks the message with this node's own
// representation. A destination without a period gets no copy here.
void deliver_here(MessageHeader& broadcast) {
  if (broadcast.MSGDST.view().find('.') == std::string_view::npos) return;
  broadcast.MSGFLAGS.clear(arrival_bits);
  broadcast.MSGDSTCB = nullptr;
  broadcast.MSGARCH = own_representation;

  const Pattern pattern(resource_part(broadcast.MSGDST));
  // A plain name needs no search: the copy goes straight to that resource, whatever its kind.
  if (!pattern.has_wildcard()) return deliver_copy(broadcast, make_name(resource_part(broadcast.MSGDST)));
  for (const DirectoryEntry* entry : kernel::all_entries()) {
    const Kind kind = entry->kind;
    const bool receiver = kind == Kind::device || kind == Kind::program || kind == Kind::message_queue;
    // Only the resource parts are compared, so "T?STER.QELNODE" also reaches TESTER.NET.
    if (receiver && pattern.matches(resource_part(entry->name))) deliver_copy(broadcast, entry->name);
  }
}

class BroadcastResource : public Server {
 public:
  BroadcastResource() : Server(system_name::broadcaster) {}

 private:
  // Partners defined before the start are read from the directory; later ones come in through the
  // notices that serve handles.
  Result on_start(const Start&) override {
    partners_.read_directory();
    return rc::ok;
  }

  // Besides broadcasts, takes only directory notices that bear the signature and come from the
  // control blocks resource. The rest is refused.
  void serve(Message message) override {
    if (message->MSGTYPE == MessageType::broadcast) return serve_broadcast(std::move(message));
    const auto* notice = message->body<DirectoryNotice>();
    if (message->MSGTYPE != MessageType::data || !notice ||
        !has_signature(*message, DirectoryNotice::signature) ||
        resource_part(message->MSGSRC) != resource_part(system_name::control_blocks)) {
      refuse(std::move(message), rc::not_served);
      return;
    }
    const bool new_partner = notice->event == DirectoryEvent::defined ||
                             notice->event == DirectoryEvent::started ||
                             notice->event == DirectoryEvent::redefined;
    // Partners are added but not removed on other events; whether one is ready is looked up when
    // neighbours are wanted.
    if (const DirectoryEntry* entry = noticed_entry(*message); entry && new_partner) partners_.add(*entry);
  }

  void serve_broadcast(Message message) {
    // The rules end only if they go by the previous hop, and not by the node where the broadcast began.
    NodeName previous = this_node();
    if (message->MSGFLAGS.has(arrival_bits)) {
      const RoutingArea* routing = routing_area(*message);
      // Must be read before the message is replaced by the one it carries, whose header tells of
      // the first sender and not of the last hop.
      previous = message->origin_node;
      // A relay meant for another side, or one that seems to come from this node, is dropped
      // without an answer.
      if (!routing || routing->receiving_side != this_node() || previous == this_node()) return;
      Message relayed;
      if (const Result failure = unwrap(message->data(), relayed)) return note(failure, *message);
      message = std::move(relayed);
    }
    // Cleared before the relays and the local copies are made, as both take their header from this
    // message.
    message->MSGFLAGS.clear(MessageFlag::answer_wanted);
    message->MSGTYPE = MessageType::broadcast_copy;

    // Relaying comes before decoding, so that other nodes get the data as they came, even if
    // decoding fails here and ends the local delivery.
    relay(*message, targets(*message, previous));
    // Data without descriptors stay marked as encoded, for the receivers to decode with their template.
    if (const Result failure = decode_described(message)) return note(failure, *message);
    deliver_here(*message);
  }

  // Gives the next hop only. Wide and narrow broadcasts follow the rule table. A direct one goes
  // to the neighbours from the node where it began, and no further when it has been relayed. A
  // local one goes nowhere, and neither does a missing or other scope, for which a note may be
  // logged.
  std::vector<NodeName> targets(const MessageHeader& broadcast, const NodeName& previous) const {
    const Scope scope = scope_of(broadcast);
    const Network network = Network::current();
    const bool relayed = previous != network.own;
    if (scope == Scope::wide || scope == Scope::narrow) return next_nodes(network, scope, previous);
    if (scope == Scope::direct) return relayed ? std::vector<NodeName>() : partners_.neighbours();
    if (scope == Scope::none) {
      note(msg::scope_missing, broadcast);
    } else if (scope != Scope::local && relayed && network.relaying && network.role() != Role::member) {
      note(msg::scope_not_relayed, broadcast);
    }
    return {};
  }

  // A node that cannot be reached must not keep the broadcast from the others.
  void relay(const MessageHeader& broadcast, const std::vector<NodeName>& nodes) const {
    if (nodes.empty()) return;
    std::string data;
    // Wrapped once, as the same bytes are the data of the request to each node.
    if (const Result failure = wrap(broadcast, data)) return note(failure, broadcast);
    for (const NodeName& node : nodes) {
      const RESNAME peer = make_name(resource_part(system_name::broadcaster), node.view());
      if (Message message = new_message(MessageType::broadcast, name(), peer.view(), text_bytes(data)))
        deliver(message);
    }
  }

  void note(std::uint16_t text, const MessageHeader& message) const {
    log(message.MSGTYPE, text,
        {.log_class = LogClass::information,
         .origin = message.MSGSRC.view(),
         .destination = message.MSGDST.view(),
         .number = message.MSGRC});
  }

  Partners partners_;
};

}  // namespace
}  // namespace qel::broadcast

int main(int argc, char** argv) { return qel::broadcast::BroadcastResource().run(argc, argv); }
