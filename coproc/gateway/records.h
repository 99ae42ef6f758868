// The mailbox command records of the co-processor's gateway: the record that a request to a served
// resource becomes, what it holds in common for every command, and the lists in which records wait. A
// record lies in core memory, since the partner program reads and writes it in its own process.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "qel/message.h"

namespace qel::coproc {

// The header before every body: the list link, the partner address of the record's channel, and room that
// the mailbox service keeps for itself.
struct CommandHeader {
  Far<CommandHeader> next;
  U32 partner;
  Bytes<6> service;
};
QEL_ASSERT_SIZE(CommandHeader, 14);

// The status class of a record that the partner or the gateway has settled.
namespace status_class {
inline constexpr char accepted = 0;
inline constexpr char more_to_come = 1;
inline constexpr char refused = '.';
}  // namespace status_class

// What every command's body begins with.
struct CommandBody {
  char command = 0;
  Bytes<1> reserved_1;
  char status_class = 0;
  char status_code = 0;
  U16 partner_word;            // set by the partner, carried into a cancel record
  Far<MessageHeader> request;  // the request that the record stands for; -1:-1 once it is answered elsewhere
  U16 received;                // of a receive record: the bytes that the partner has put into its buffer
  Text<17> requester;
  Bytes<1> requester_end;
  U32 reply_mailbox;  // the gateway's own mailbox, where the partner sends the record back
  U16 channel;
};
QEL_ASSERT_SIZE(CommandBody, 36);
QEL_ASSERT_OFFSET(CommandBody, request, 6);
QEL_ASSERT_OFFSET(CommandBody, requester, 12);
QEL_ASSERT_OFFSET(CommandBody, reply_mailbox, 30);

// "0": a line starts; its definition as the core keeps it, which the partner gives its meaning.
struct StartLineBody {
  CommandBody common;
  Text<17> line;
  Bytes<1> line_end;
  U8 last_setting;
  U8 settings[4];
  U16 second_further_setting;
  U8 fifth_setting;
  Text<17> address;
  Bytes<1> address_end;
  U8 parameters_size;
  Far<std::byte> parameters;  // a second block, of parameters_size bytes
  U16 first_further_setting;
  U16 reserved_87;
};
QEL_ASSERT_SIZE(StartLineBody, 89);
QEL_ASSERT_OFFSET(StartLineBody, parameters, 81);

// "2": a device of a line starts.
struct StartDeviceBody {
  CommandBody common;
  Text<17> line;
  Bytes<1> line_end;
  Text<17> device;
  Bytes<1> device_end;
  Bytes<18> address;
  U8 parameters_size;
  Far<std::byte> parameters;
};
QEL_ASSERT_SIZE(StartDeviceBody, 95);
QEL_ASSERT_OFFSET(StartDeviceBody, parameters, 91);

// What "1", "3" and the requests "4" to "7" name: the line, or a device's line and the device, and the route.
struct NamesBody {
  CommandBody common;
  Text<17> line;
  Bytes<1> line_end;
  Text<17> device;
  Bytes<1> device_end;
  U16 route;
};
QEL_ASSERT_SIZE(NamesBody, 74);

// "?": an inquiry or setting of the partner's.
struct InquiryBody {
  CommandBody common;
  Text<17> line;
  Bytes<1> line_end;
  Text<17> device;
  Bytes<1> device_end;
  U8 mode;
  U8 byte;
  U32 value;
  U8 data_length;
  Far<std::byte> data;
};
QEL_ASSERT_SIZE(InquiryBody, 83);
QEL_ASSERT_OFFSET(InquiryBody, mode, 72);
QEL_ASSERT_OFFSET(InquiryBody, data, 79);

// "8": asks the partner for a channel number of a device, which comes back in `channel`.
struct ChannelNumberBody {
  CommandBody common;
  Text<17> line;
  Bytes<1> line_end;
  Text<17> device;
  Bytes<1> device_end;
  U16 word;    // the device's number on the way there, the partner's word on the way back
  U16 second;  // 1 for the second channel number, 0 for the first
};
QEL_ASSERT_SIZE(ChannelNumberBody, 76);

// ":": data for the partner on a channel.
struct SendBody {
  CommandBody common;
  U16 length;
  Far<std::byte> data;
};
QEL_ASSERT_SIZE(SendBody, 42);

// "9": room for data from the partner on a channel.
struct ReceiveBody {
  CommandBody common;
  U16 size;
  Far<std::byte> buffer;
  U16 send_word;  // of a receive record paired with a send: that send's partner word
};
QEL_ASSERT_SIZE(ReceiveBody, 44);

// "A": the partner leaves the address of its area, which lies in core memory.
struct AreaBody {
  CommandBody common;
  Far<std::byte> area;
};
QEL_ASSERT_SIZE(AreaBody, 40);
inline constexpr std::size_t partner_area_size = 240;

// The status code of a receive record that its partner hands back unfilled, as a cancel or a channel's
// stop asks.
inline constexpr char receive_cancelled = 27;

// The size of a command's body, for the commands "0" to "C"; none for any other character.
std::optional<std::size_t> body_size(char command);

// The header that stands before a body.
inline CommandHeader& header_of(CommandBody& body) {
  return *reinterpret_cast<CommandHeader*>(reinterpret_cast<std::byte*>(&body) - sizeof(CommandHeader));
}
inline CommandBody& body_of(CommandHeader& header) {
  return *reinterpret_cast<CommandBody*>(reinterpret_cast<std::byte*>(&header) + sizeof(CommandHeader));
}

// A list of records, linked through their headers, first to last. Every change runs with interrupts off,
// since the answer callback changes the lists too.
class RecordList {
 public:
  bool empty() const { return first_.get() == nullptr; }
  CommandBody* first() const { return first_ ? &body_of(*first_) : nullptr; }
  // The record after `body` on this list.
  static CommandBody* next(const CommandBody& body);

  // A null record is ignored.
  void append(CommandBody* body);
  // Nothing happens to a record that the list does not hold.
  void remove(CommandBody* body);
  // The first record, taken off the list; null when it is empty.
  CommandBody* take();
  bool holds(const CommandBody* body) const;
  // The records for which `wanted` holds, first to last, in one walk with interrupts off. `wanted` must not
  // change the list.
  std::vector<CommandBody*> matching(const std::function<bool(const CommandBody&)>& wanted) const;

 private:
  Far<CommandHeader> first_;
  Far<CommandHeader> last_;
};

}  // namespace qel::coproc
