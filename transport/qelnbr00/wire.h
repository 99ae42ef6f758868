// What travels on a session between two transports: system messages as they are, and control messages.
#pragma once

#include "qel/message.h"

namespace qel::transport {

enum class ControlFunction : std::uint16_t { open_answer = 1, close_request = 2, close_answer = 3 };
enum class ControlFlag : std::uint8_t { accepted = 0, refused = 3 };

enum class ControlReason : std::uint8_t {
  none = 0,
  own_call_goes_on = 22,  // this and the next refuse nothing
  already_connected = 23,
  table_full = 24,
  called_name_stopped = 25,
  caller_unknown = 26,
  receiver_not_running = 28,
  no_memory = 29,
  displaced = 53,
  name_stopped = 64,
};

struct ControlMessage {
  MessageHeader header;
  Field<ControlFunction> function;
  Field<ControlFlag> flag;
  Field<ControlReason> reason;
  Bytes<4> reserved_114;

  static ControlMessage of(ControlFunction function, ControlFlag flag, ControlReason reason) {
    return {{.MSGLEN = sizeof(ControlMessage),
             .routing_offset = sizeof(MessageHeader),
             .MSGDATAOFF = sizeof(MessageHeader),
             .MSGTYPE = MessageType::session_control},
            function,
            flag,
            reason};
  }

  // Null unless `received` is exactly a control message.
  static const ControlMessage* in(ByteView received) {
    if (received.size() != sizeof(ControlMessage)) return nullptr;
    const MessageHeader& header = *record_in<MessageHeader>(received);
    const bool sound = header.MSGTYPE == MessageType::session_control &&
                       header.message_class() == MessageClass::system && header.MSGLEN == received.size() &&
                       header.routing_offset == sizeof header && header.MSGDATAOFF == sizeof header;
    return sound ? record_in<ControlMessage>(received) : nullptr;
  }
};
QEL_ASSERT_SIZE(ControlMessage, 118);

// The bytes of a message that are sent: all of them, or for a data-only partner just its data.
inline ByteView nb_wire_extent(const MessageHeader& message) {
  const ByteView whole(reinterpret_cast<const std::byte*>(&message), message.MSGLEN.get());
  if (!message.MSGFLAGS.has(MessageFlag::data_only)) return whole;
  return whole.subspan(
      std::min(whole.size(), header_area_size + (message.MSGDATAOFF != 0 ? sizeof(DataPartLength) : 0)));
}

}  // namespace qel::transport
