#include "transport/common/intake.h"

#include "runtime/kernel/directory.h"
#include "runtime/services/routing.h"
#include "transport/common/blocks.h"

namespace qel::transport {

bool is_sound_message(ByteView start) {
  if (start.size() < header_area_size) return false;
  const MessageHeader& header = *record_in<MessageHeader>(start);
  if (header.message_class() != MessageClass::system || header.priority > highest_priority_word ||
      header.MSGLEN < header_area_size || header.MSGLEN > longest_travelling_message ||
      header.routing_offset != sizeof header) {
    return false;
  }
  if (header.MSGDATAOFF == 0) return true;
  const auto* data_length = record_in<DataPartLength>(start.subspan(header_area_size));
  return header.MSGDATAOFF == header_area_size && data_length && *data_length >= sizeof(DataPartLength) &&
         *data_length <= header.MSGLEN - header_area_size;
}

void mark_arrived(MessageHeader& message, DirectoryEntry& partner) {
  message.MSGSRCCB = message.MSGDSTCB = nullptr;
  message.MSGSRC = canonical_name(message.MSGSRC.view());
  message.MSGDST = canonical_name(message.MSGDST.view());
  message.MSGFLAGS.clear(
      {MessageFlag::from_disk_queue, MessageFlag::in_transit_bits, MessageFlag::data_only});
  message.MSGFLAGS.set(MessageFlag::from_other_node);
  message.disk_queue_record = message.requeued_record = 0;
  RoutingArea& routing = *routing_area(message);
  routing.arrived_on = partner.owner;
  routing.sending_side = network_name(partner);
}

namespace {

bool names_this_node(const RESNAME& sender) {
  const std::string_view node = node_part(sender);
  return node.empty() || node == this_node();
}

}  // namespace

bool claims_local_sender(const RESNAME& sender, const DirectoryEntry* entry) {
  if (names_this_node(sender)) return true;
  // An alias may lead here whatever its node part; a name of another node that has no entry here cannot.
  if (!entry) return false;
  services::Route route;
  services::find_route(sender.view(), MessageType::refusal, route);
  return is_on_this_node(route.name.view());
}

bool claims_local_sender(const MessageHeader& message) {
  const RESNAME sender = canonical_name(message.MSGSRC.view());
  return names_this_node(sender) || claims_local_sender(sender, kernel::find_canonical(sender));
}

void turn_back(Message message, Result code) {
  if (claims_local_sender(*message)) {
    answer_to_partner(std::move(message), code);
  } else {
    tp_answer(std::move(message), code);
  }
}

}  // namespace qel::transport
