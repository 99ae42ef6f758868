// The system message: a header, a routing area and, optionally, a data part. It lies in core memory, and
// whoever holds it owns it.
#pragma once

#include "qel/far.h"
#include "qel/names.h"
#include "qel/results.h"

namespace qel {

struct DirectoryEntry;

// Also the operation code of a log entry about serving or sending a message of that type.
enum class MessageType : std::uint16_t {
  none = 0,
  start = 1,
  stop = 2,
  data = 3,
  refusal = 6,
  screen_input = 9,
  request = 10,
  log_record = 11,
  base_log = 12,
  association_open = 41,
  association_close = 42,
  association_abort = 43,
  disk_queue_delete = 50,
  debug_mode = 52,
  logger_handover = 53,
  start_ack = 54,
  stop_ack = 55,
  tq_open = 64,
  tq_add = 65,
  tq_close = 66,
  tq_count = 67,
  tq_delete = 68,
  tq_getnext = 69,
  tq_lock = 70,
  tq_read = 71,
  tq_readseg = 72,
  tq_release = 73,
  tq_reset = 74,
  tq_unlock = 76,
  tq_write = 77,
  tq_writeseg = 78,
  queue_init = 79,
  tq_addq = 80,
  tq_countq = 81,
  tq_deleteq = 82,
  tq_getq = 83,
  tq_getnextq = 84,
  tq_insertq = 85,
  table_init = 86,
  tq_fixlock = 87,
  tq_lstusr = 88,
  tq_info = 89,
  tq_utility_first = 90,
  tq_queue_utility_91 = 91,  // a queue's own utility requests; that to a utility resource is tq_utility_last
  tq_queue_utility_92 = 92,
  tq_queue_utility_93 = 93,
  tq_utility_last = 94,
  print = 96,
  control_block_utility = 98,
  control_block_unserved = 99,
  alert = 100,
  log_entry = 101,
  identified_log_entry = 102,
  trace = 104,
  spool = 105,
  queue_maintenance = 106,
  queue_online_maintenance = 107,
  partner_stopped = 108,
  name_done = 110,
  trace_utility = 111,
  log_utility = 112,
  file_utility = 113,
  spool_utility = 114,
  session_control = 115,
  security = 120,
  broadcast_copy = 197,
  group_expansion = 198,
  group_maintenance = 199,
  broadcast = 201,
  notification = 250,
  process_ended = 260,
  resource_failed = 774,
};

inline constexpr std::uint16_t answer_bit = 0x8000;

constexpr std::uint16_t number_of(MessageType type) { return static_cast<std::uint16_t>(type); }
constexpr MessageType answer_to(MessageType type) { return MessageType(number_of(type) | answer_bit); }
constexpr MessageType request_of(MessageType type) { return MessageType(number_of(type) & ~answer_bit); }

// What a block on a queue is. File and disk-queue requests share only their first two words with a message.
enum class MessageClass : std::uint16_t { system = 0, disk_queue_request = 1, file_request = 2 };

enum class MessageFlag : std::uint16_t {
  class_bits = 0x000F,
  from_disk_queue = 0x0020,
  answer_wanted = 0x0040,
  from_other_node = 0x0080,
  in_transit_bits = 0x0300,  // cleared on arrival
  data_only = 0x0400,        // the transport sends the data alone and answers once they are sent
  scope_wide = 0x2000,
  scope_narrow = 0x4000,
  scope_direct = 0x8000,
  scope_bits = 0xE000,  // all three: this node only
};

enum class FormFlag : std::uint16_t { transfer = 0x02, descriptors = 0x04 };

// MSGFORM of a message whose data need no conversion, whatever the partner's representation.
inline constexpr std::uint16_t form_needs_no_conversion = 1;
// The representation of our nodes.
inline constexpr std::uint16_t own_representation = 0;
inline constexpr std::uint16_t ordinary_priority = 20;
// The word that begins a data part: the part's length, this word included.
using DataPartLength = U32;

// The header proper. Some programs build messages whose data follow it directly.
struct MessageHeader {
  U16 priority;  // the node's queues are first in, first out; a DECnet link sends the smallest first
  Flags<MessageFlag> MSGFLAGS;
  Flags<FormFlag> form;
  Far<DirectoryEntry> MSGSRCCB;
  RESNAME MSGSRC;
  Bytes<1> source_end;
  Far<DirectoryEntry> MSGDSTCB;
  RESNAME MSGDST;
  Bytes<1> destination_end;
  U32 MSGLEN;
  U32 routing_offset;   // 0 in a message that stays on its node
  U16 MSGDATAOFF;       // 0: no data part
  U16 requeued_record;  // set by the disk queue; the upper half of MSGDATAOFF for everybody else
  Bytes<2> reserved_62;
  U16 disk_queue_record;  // of a message taken with rc::from_disk_queue
  Bytes<2> reserved_66;
  U16 MSGFORM;
  NodeName origin_node;
  Bytes<2> reserved_78;
  U16 hops;
  Bytes<4> reserved_82;
  Field<MessageType> MSGTYPE;
  U32 sequence;
  U16 MSGRC;
  U16 MSGREASON;
  Bytes<2> reserved_96;
  U16 selector;
  U16 encode_representation;
  U16 MSGCODEPAGE;
  U16 MSGARCH;  // the representation of the sending node
  U32 conversion_state;

  MessageClass message_class() const {
    return MessageClass(MSGFLAGS.word() & static_cast<std::uint16_t>(MessageFlag::class_bits));
  }
  bool is_answer() const { return (number_of(MSGTYPE) & answer_bit) != 0; }
  bool wants_answer() const { return MSGFLAGS.has(MessageFlag::answer_wanted) && !is_answer(); }
  bool from_other_node() const { return MSGFLAGS.has(MessageFlag::from_other_node); }
  bool needs_conversion() const {
    return MSGFORM != form_needs_no_conversion && MSGARCH != own_representation;
  }

  bool in_transfer_form() const { return needs_conversion() || form.has(FormFlag::transfer); }

  // The data behind the data part's length word, never reaching beyond MSGLEN.
  ByteSpan data() {
    const std::uint32_t start = MSGDATAOFF + sizeof(DataPartLength);
    if (MSGDATAOFF == 0 || MSGLEN < start || data_part_length() < sizeof(DataPartLength)) return {};
    const std::size_t claimed = data_part_length() - sizeof(DataPartLength), present = MSGLEN - start;
    return {reinterpret_cast<std::byte*>(this) + start, claimed < present ? claimed : present};
  }
  ByteView data() const { return const_cast<MessageHeader*>(this)->data(); }

  // The record at the start of the data, or null when they are too short.
  template <class Record>
  Record* body() {
    return record_in<Record>(data());
  }
  template <class Record>
  const Record* body() const {
    return record_in<Record>(data());
  }

  // The length word of the data part, which counts itself. The message must have a data part.
  DataPartLength& data_part_length() {
    return *reinterpret_cast<DataPartLength*>(reinterpret_cast<std::byte*>(this) + MSGDATAOFF);
  }

  // Makes the data `length` bytes long; the block must have room for that.
  void set_data_length(std::size_t length) {
    data_part_length() = static_cast<std::uint32_t>(length + sizeof(DataPartLength));
    MSGLEN = MSGDATAOFF + data_part_length();
  }
  void drop_data() {
    if (MSGDATAOFF != 0) MSGLEN = MSGDATAOFF.get();
    MSGDATAOFF = 0;
  }
};
QEL_ASSERT_SIZE(MessageHeader, 110);
QEL_ASSERT_OFFSET(MessageHeader, MSGSRCCB, 6);
QEL_ASSERT_OFFSET(MessageHeader, MSGDSTCB, 28);
QEL_ASSERT_OFFSET(MessageHeader, MSGLEN, 50);
QEL_ASSERT_OFFSET(MessageHeader, MSGDATAOFF, 58);
QEL_ASSERT_OFFSET(MessageHeader, disk_queue_record, 64);
QEL_ASSERT_OFFSET(MessageHeader, MSGFORM, 68);
QEL_ASSERT_OFFSET(MessageHeader, hops, 80);
QEL_ASSERT_OFFSET(MessageHeader, MSGTYPE, 86);
QEL_ASSERT_OFFSET(MessageHeader, MSGRC, 92);
QEL_ASSERT_OFFSET(MessageHeader, MSGARCH, 104);

// Follows the header in a message that travels between nodes.
struct RoutingArea {
  U32 length;
  Bytes<6> reserved_4;
  Far<DirectoryEntry> arrived_on;
  NodeName sending_side;
  NodeName receiving_side;
  Bytes<10> reserved_30;
};
QEL_ASSERT_SIZE(RoutingArea, 40);
QEL_ASSERT_OFFSET(RoutingArea, arrived_on, 10);
QEL_ASSERT_OFFSET(RoutingArea, receiving_side, 22);

// Where the data part begins in a message that the core builds.
inline constexpr std::uint16_t header_area_size = sizeof(MessageHeader) + sizeof(RoutingArea);

// The routing area of a message, or null when it has none.
inline RoutingArea* routing_area(MessageHeader& message) {
  const bool present = message.routing_offset == sizeof(MessageHeader) &&
                       message.MSGLEN >= header_area_size &&
                       (message.MSGDATAOFF == 0 || message.MSGDATAOFF >= header_area_size);
  return present ? reinterpret_cast<RoutingArea*>(&message + 1) : nullptr;
}

// How a program came to be started.
enum class StartCause : std::uint16_t { request = 0, with_node = 1, on_demand = 2 };

// The data of a start or stop message; the parameter text follows.
struct StartData {
  U16 reason;  // in a stop: not 0 when the node stops because of a device failure
  U16 ack_wanted;
  Field<StartCause> cause;
};
QEL_ASSERT_SIZE(StartData, 6);

// The data of a refusal (type 6).
struct RefusalData {
  U16 reason;
  Field<MessageType> refused_type;
};

// The data of the notice that servers get when a process of their node has ended.
struct ProcessEndedData {
  U32 process;
};

}  // namespace qel
