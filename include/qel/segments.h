// The node's information segments (QEL_LOCNIB_SEG) and the system shared data segment (QEL_GETDSEG). The
// information segments are loaded from qelcbf00.vqf when the node starts.
#pragma once

#include "qel/directory.h"

namespace qel {

// Lays typed records over the memory that the processes of a node share, so field order and
// reserved bytes are fixed, and the size and offset assertions stop the build when an edit moves
// what they cover. Each information segment type carries its own id, which locate_segment() passes
// to QEL_LOCNIB_SEG before it casts the returned address to that type. The shared data segment has
// neither an id nor the common head, and is reached through shared_data(). Both helpers drop the
// result code, so a caller has only the pointer to test.
enum class SegmentId : std::uint16_t {
  node = 32,
  directory = 33,
  trace = 35,
  relay = 36,
  operator_interface = 37,
  queues = 38,
  logger = 40,
  netbios = 41,
  network_management = 43,
  windowed_ui = 44,
};
inline constexpr std::uint16_t first_segment_id = 32;
// Indexed by id minus first_segment_id: the trace segment, id 35, is element 3, 98 bytes. Ids 34,
// 39 and 42 have a size here but no enumerator or struct. The assertions below compare the structs
// with literals, not with this array, so a size must be changed in both places.
inline constexpr std::array<std::uint16_t, 13> segment_sizes{158, 46,  228, 98,  82,  148, 146,
                                                             66,  122, 50,  150, 152, 252};

// How every segment but the relay segment begins.
template <class Flag>
struct SegmentHead {
  Bytes<4> reserved_0;
  Field<SegmentId> id;
  Flags<Flag> flags;
  Bytes<2> reserved_8;
  // At offset 10, which is even, as Lock requires, provided the segment itself starts at an even
  // address.
  Lock lock;
};
// Has no enumerators, but its fixed underlying type lets a segment without named flags use the
// same 16-byte head.
enum class NoFlag : std::uint16_t {};
QEL_ASSERT_SIZE(SegmentHead<NoFlag>, 16);

// The state word of a running core, which is also the level that programs are built for.
inline constexpr std::uint16_t core_level = 131;

enum class NodeFlag : std::uint16_t { security = 0x02, no_logo = 0x04 };

// The node information block.
struct NodeSegment {
  // Static, so it takes none of the 158 bytes; locate_segment() reads it to ask for the segment
  // that matches the type.
  static constexpr SegmentId segment_id = SegmentId::node;
  SegmentHead<NodeFlag> head;
  U16 state;
  NodeName name;
  NodeName group_node;
  NodeName top_node;
  NodeName master_node;
  NodeName subsystem_node;
  Bytes<8> reserved_58;
  // A single byte at offset 66, so the directory starts at the odd offset 67. With the two 17-byte
  // names behind it the fields reach 133, and reserved_133 brings end_cause back to an even
  // offset.
  char node_type = 0;
  Text<32> directory;
  RESNAME default_printer;
  RESNAME default_spooler;
  Bytes<1> reserved_133;
  U16 end_cause;
  Bytes<2> reserved_136;
  NodeName coprocessor_node;
  NodeName other_node;
  Bytes<4> reserved_154;
};
QEL_ASSERT_SIZE(NodeSegment, 158);
QEL_ASSERT_OFFSET(NodeSegment, name, 18);
QEL_ASSERT_OFFSET(NodeSegment, directory, 67);
QEL_ASSERT_OFFSET(NodeSegment, end_cause, 134);
QEL_ASSERT_OFFSET(NodeSegment, other_node, 146);

struct DirectorySegment {
  static constexpr SegmentId segment_id = SegmentId::directory;
  SegmentHead<NoFlag> head;
  Bytes<4> reserved_16;
  Far<DirectoryBlock> first_block;
  Bytes<22> reserved_24;
};
QEL_ASSERT_SIZE(DirectorySegment, 46);
QEL_ASSERT_OFFSET(DirectorySegment, first_block, 20);

enum class TraceFlag : std::uint16_t { recording = 0x02, printing = 0x04 };

// The trace options.
struct TraceSegment {
  static constexpr SegmentId segment_id = SegmentId::trace;
  SegmentHead<TraceFlag> head;
  U32 print_length;  // of a record, with its header; likewise `longest_record`
  RESNAME printer;
  // The printer's 17 characters fill offsets 20 to 36; this byte at 37 puts the destination at 38.
  Bytes<1> printer_end;
  NodeName destination;  // the node that records; blank: this one
  U32 longest_record;
  Text<12> files[2];
  U16 warning_percentage;
  U16 current_file;
  // What the trace resource, which ends whenever it is idle, must remember while the node runs.
  U16 warned;
  NodeName suspended_destination;
  Bytes<10> reserved_88;
};
QEL_ASSERT_SIZE(TraceSegment, 98);
QEL_ASSERT_OFFSET(TraceSegment, destination, 38);
QEL_ASSERT_OFFSET(TraceSegment, current_file, 76);

enum class NodeTableFlag : std::uint16_t { eligible = 0x04 };

struct NodeTableEntry {
  static constexpr std::uint16_t state_skip = 4;
  NodeName name;
  Bytes<12> reserved_8;
  Flags<NodeTableFlag> flags;
  U16 state;
  Bytes<18> reserved_24;
};
QEL_ASSERT_SIZE(NodeTableEntry, 42);

// A link of a chain of node table entries. It points at its entry instead of holding it, so
// relinking a chain moves no entry.
struct NodeTableCell {
  Far<NodeTableEntry> entry;
  Far<NodeTableCell> next;
};

enum class RelayFlag : std::uint16_t { relaying = 0x02, start_finished = 0x04, start_awaited = 0x08 };

// Does not use SegmentHead: the lock follows the flags directly, at offset 8 instead of 10. Code
// written for the common head would therefore take the wrong bytes for the lock.
struct RelaySegment {
  static constexpr SegmentId segment_id = SegmentId::relay;
  Bytes<4> reserved_0;
  Field<SegmentId> id;
  Flags<RelayFlag> flags;
  Lock lock;
  Bytes<6> reserved_14;
  Text<12> table_files[2];  // of node tables 70 and 71
  Bytes<4> reserved_44;
  // Heads of two separate chains, followed through NodeTableCell::next.
  Far<NodeTableCell> tables[2];
  Bytes<26> reserved_56;
};
QEL_ASSERT_SIZE(RelaySegment, 82);
QEL_ASSERT_OFFSET(RelaySegment, tables, 48);

struct OperatorSegment {
  static constexpr SegmentId segment_id = SegmentId::operator_interface;
  SegmentHead<NoFlag> head;
  Text<32> dialog_directory;
  NodeName definition_nodes[4];
  Text<8> home_view;
  Text<32> panel_directory;
  Text<8> logon_panel;
  Bytes<20> reserved_128;
};
QEL_ASSERT_SIZE(OperatorSegment, 148);
QEL_ASSERT_OFFSET(OperatorSegment, home_view, 80);

struct QueueSegment {
  static constexpr SegmentId segment_id = SegmentId::queues;
  SegmentHead<NoFlag> head;
  Text<32> primary_directory;
  Text<32> alternate_directory;
  Bytes<32> reserved_80;
  Text<32> definition_file;
  Bytes<2> reserved_144;
};
QEL_ASSERT_SIZE(QueueSegment, 146);
QEL_ASSERT_OFFSET(QueueSegment, definition_file, 112);

enum class LoggerFlag : std::uint16_t { printing = 0x02 };

struct LoggerSegment {
  static constexpr SegmentId segment_id = SegmentId::logger;
  SegmentHead<LoggerFlag> head;
  Text<12> log_file;
  Text<12> insert_file;
  Text<12> message_file;
  Text<12> operation_file;
  // The two levels are one byte each, at 64 and 65. Widening one would shift both names and the
  // slot count, which must stay at offset 100.
  char print_level = 0;
  char log_level = 0;
  RESNAME remote_logger;
  RESNAME printer;
  U16 slots;
  Bytes<20> reserved_102;
};
QEL_ASSERT_SIZE(LoggerSegment, 122);
QEL_ASSERT_OFFSET(LoggerSegment, slots, 100);

struct NetbiosSegment {
  static constexpr SegmentId segment_id = SegmentId::netbios;
  SegmentHead<NoFlag> head;
  U16 counter;
  Bytes<32> reserved_18;
};
QEL_ASSERT_SIZE(NetbiosSegment, 50);

struct NetworkManagementSegment {
  static constexpr SegmentId segment_id = SegmentId::network_management;
  SegmentHead<NoFlag> head;
  char forwarding_level = 0;
  Bytes<1> reserved_17;
  U16 retry_limit;
  U16 retry_delay;  // seconds
  // Six 17-byte names run from here without padding, from offset 22 to 124, where network_name
  // begins; some of them start at odd offsets.
  RESNAME destinations[2];
  RESNAME filter_table;
  RESNAME definition_table;
  RESNAME request_queue;
  RESNAME held_queue;
  Text<8> network_name;
  Bytes<20> reserved_132;
};
QEL_ASSERT_SIZE(NetworkManagementSegment, 152);

struct WindowedUiSegment {
  static constexpr SegmentId segment_id = SegmentId::windowed_ui;
  SegmentHead<NoFlag> head;
  U16 alert_indication;  // 1: panels show that alerts wait
  U16 alert_pop_up;      // 1: a new alert also shows a message
  Bytes<2> reserved_20;
  // Each element takes 44 bytes, a 32-byte directory and a 12-byte name, so files[1].name lies at
  // 22 + 44 + 32 = 98. The assertions below thus also catch a change to UiFile, which is declared
  // elsewhere.
  UiFile files[3];  // the node's panel files; the first also holds the alert indicator's picture
  Bytes<98> reserved_154;
};
QEL_ASSERT_SIZE(WindowedUiSegment, 252);
QEL_ASSERT_OFFSET(WindowedUiSegment, files[0].directory, 22);
QEL_ASSERT_OFFSET(WindowedUiSegment, files[0].name, 54);
QEL_ASSERT_OFFSET(WindowedUiSegment, files[1].name, 98);
QEL_ASSERT_OFFSET(WindowedUiSegment, files[2].directory, 110);
QEL_ASSERT_OFFSET(WindowedUiSegment, files[2].name, 142);

// Declared by name only, because the segment just points at them; code that follows the pointers
// needs the full definitions, for RouteTable those in qel/routes.h.
struct NlsSegment;
struct RouteTable;
struct SystemTemplate;

struct SharedDataSegment {
  Bytes<52> reserved_0;
  Far<NlsSegment> nls;
  Bytes<26> reserved_56;
  Far<DirectoryEntry> router;
  Bytes<8> reserved_86;
  Far<DirectoryEntry> file_server;
  Bytes<26> reserved_98;
  U16 template_count;
  // Points at far pointers to templates, not at the templates themselves, so reaching one takes
  // two steps.
  Far<Far<SystemTemplate>> template_table;
  Far<SystemTemplate> template_area;
  Bytes<4> reserved_134;
  char path_separator = 0;
  Bytes<19> reserved_139;
  Lock route_lock;
  // An installed table is not edited; swap_route_table() puts in a new one. Readers obtain it with
  // RT_TABLE_HOLD, which gives null when there is none, and must release what they get.
  Far<RouteTable> route_table;
  Bytes<4> reserved_168;
  Far<void> distribution;
  Bytes<16> reserved_176;
};
QEL_ASSERT_SIZE(SharedDataSegment, 192);
QEL_ASSERT_OFFSET(SharedDataSegment, router, 82);
QEL_ASSERT_OFFSET(SharedDataSegment, file_server, 94);
QEL_ASSERT_OFFSET(SharedDataSegment, template_count, 124);
QEL_ASSERT_OFFSET(SharedDataSegment, path_separator, 138);
QEL_ASSERT_OFFSET(SharedDataSegment, route_lock, 158);
QEL_ASSERT_OFFSET(SharedDataSegment, distribution, 172);

extern "C" {
// Both join the node if this process has not yet; rc::core_not_running when there is none.
Result QEL_LOCNIB_SEG(SegmentId id, void** segment) noexcept;
// Takes no id, since there is one such segment; its type has no segment_id, so locate_segment()
// does not compile for it.
Result QEL_GETDSEG(SharedDataSegment** segment) noexcept;
}

// Null when no node is running.
template <class Segment>
Segment* locate_segment() noexcept {
  // The result of the call is ignored, so this null is what tells the caller of a failure when the
  // call stores nothing. The cast below is unchecked: a wrong segment_id in a struct would
  // silently give a pointer of the wrong type.
  void* segment = nullptr;
  QEL_LOCNIB_SEG(Segment::segment_id, &segment);
  return static_cast<Segment*>(segment);
}

inline SharedDataSegment* shared_data() noexcept {
  // Starts as null for the same reason as in locate_segment(); test the returned pointer before
  // use.
  SharedDataSegment* segment = nullptr;
  QEL_GETDSEG(&segment);
  return segment;
}

}  // namespace qel
