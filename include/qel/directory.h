// The resource directory. An entry (a "control block") lies in core memory and never moves. Its kind's
// live record hangs at `record` while the resource is active; see qel/control_blocks.h.
#pragma once

#include "qel/request.h"

namespace qel {

enum class Kind : std::uint16_t {
  any = 0,
  line = 1,           // LCB
  device = 2,         // DCB
  program = 3,        // ACB
  message_queue = 4,  // MCB
  keyed_queue = 5,    // TCB
  plain_queue = 6,    // QCB
  printer = 7,        // PCB
  session = 8,        // VCB
  alias = 9,          // ANCB
  remote = 10,        // RCB
  network_name = 11,  // CCB: a local name or a remote partner
  adapter = 12,       // CACB
  group = 13,         // GCB
  database = 14,      // DBCB
  ui_definition = 15,
};

enum class Status : std::uint32_t {
  started = 1U << 0,
  defined_at_run_time = 1U << 1,
  definition_removed = 1U << 2,
  stopping = 1U << 3,
  on_demand = 1U << 4,  // a message starts the program, and it may end when idle
  remote_partner = 1U << 5,
  automatic = 1U << 6,  // started with its owner; a program, with the node
  disk_queued = 1U << 7,
  definition_option = 1U << 8,    // of any definition; the core's, which the system only keeps and shows
  network_name_option = 1U << 9,  // of a network name's definition, likewise the core's
  slot_free = 1U << 10,
  trace_sent = 1U << 16,
  trace_queued = 1U << 17,
  trace_taken = 1U << 18,
  trace_arrived = 1U << 19,
  trace_answered = 1U << 20,
  wants_process_exceptions = 1U << 23,
  wants_node_exceptions = 1U << 24,
  wants_coprocessor_exceptions = 1U << 25,
};

inline constexpr Flags<Status> trace_bits{Status::trace_sent, Status::trace_queued, Status::trace_taken,
                                          Status::trace_arrived, Status::trace_answered};
inline constexpr Flags<Status> exception_bits{Status::wants_process_exceptions, Status::wants_node_exceptions,
                                              Status::wants_coprocessor_exceptions};
// The status bits that a definition of the kind gives its entry.
constexpr Flags<Status> definition_bits(Kind kind) {
  Flags<Status> bits{Status::disk_queued, Status::definition_option};
  bits.set(trace_bits, kind != Kind::alias);
  bits.set(Status::on_demand, kind == Kind::program);
  bits.set(Status::automatic, kind != Kind::alias);
  bits.set(exception_bits, kind == Kind::program || kind == Kind::message_queue);
  bits.set({Status::remote_partner, Status::network_name_option}, kind == Kind::network_name);
  return bits;
}
// What a running node changes, and a new definition therefore leaves alone.
inline constexpr Flags<Status> run_time_bits{Status::started, Status::stopping, Status::slot_free};

enum class Place : std::uint16_t { node = 0, coprocessor = 1, other = 2 };

inline constexpr std::uint16_t lowest_priority_word = 10;
inline constexpr std::uint16_t highest_priority_word = 127;

namespace kernel {
struct EntryState;
}

// A panel file or library of the windowed interface: a directory that ends with its separator, or blank,
// and a file name.
struct UiFile {
  Text<32> directory;
  Text<12> name;
};
QEL_ASSERT_SIZE(UiFile, 44);

struct DirectoryEntry {
  Field<Kind> kind;
  SharedFlags<Status> status;
  Lock lock;  // guards the queue, the requests in flight and `record`
  RESNAME name;
  Bytes<1> name_end;
  U16 priority;
  Far<DirectoryEntry> owner;  // the program or block that serves it; for an alias, the real entry
  U16 reserved_36;
  Far<void> record;
  Far<DirectoryEntry> related;  // a device's line, a remote resource's partner
  U16 coprocessor;
  Field<Place> place;
  Far<kernel::EntryState> state;  // the core's own
  Bytes<6> reserved_54;

  bool started() const { return status.has(Status::started); }

  // Null while the resource is not active.
  template <class Record>
  Record* live() const {
    return static_cast<Record*>(record.get());
  }
};
QEL_ASSERT_SIZE(DirectoryEntry, 60);
QEL_ASSERT_OFFSET(DirectoryEntry, lock, 6);
QEL_ASSERT_OFFSET(DirectoryEntry, name, 12);
QEL_ASSERT_OFFSET(DirectoryEntry, owner, 32);
QEL_ASSERT_OFFSET(DirectoryEntry, record, 38);
QEL_ASSERT_OFFSET(DirectoryEntry, place, 48);

// The entries lie in a chain of these blocks, which begins in the directory segment.
struct DirectoryBlock {
  U16 used;
  U16 capacity;
  U16 handed_out;
  Bytes<4> reserved_6;
  Far<DirectoryEntry> entries;
  Far<DirectoryBlock> next;
};
QEL_ASSERT_SIZE(DirectoryBlock, 18);
QEL_ASSERT_OFFSET(DirectoryBlock, entries, 10);

// What QEL_SRCH_RD looks for.
enum class Search : std::uint16_t {
  named = 0,
  own = 2,      // the same: the named entry itself, not its owner or an alias's target
  partner = 3,  // the remote partner through which the name's node is reached
};

}  // namespace qel
