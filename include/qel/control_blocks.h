// The records of each kind of resource: the definition kept in the configuration file, and the live
// record that QEL_START_CB builds from it. Where there is one struct it serves as both.
#pragma once

#include "qel/directory.h"

namespace qel {

// How every record begins.
struct RecordHead {
  Field<Kind> kind;
  U32 flags;  // run-time flags, with a meaning of their own in each kind
};
QEL_ASSERT_SIZE(RecordHead, 6);

// Follows the head in the live record of every kind that has a queue. It is the core's.
struct QueuePart {
  Event handover;  // holds the base logger back until the node has finished its hand-over
  Far<MessageHeader> first;
  Far<MessageHeader> last;
  Far<ICB> requests;
  U16 waiting;  // messages on the queue, as far as a word counts
  U16 most_waiting;
  RESNAME name;
  Bytes<1> name_end;
};
QEL_ASSERT_SIZE(QueuePart, 38);
// Where the QueuePart lies in every kind that has one. The core takes the place from each record's layout,
// and each record asserts it.
inline constexpr std::size_t queue_offset = 6;

// How most definitions begin.
struct DefinitionHead {
  RecordHead head;
  Flags<Status> status;
  RESNAME name;
};
QEL_ASSERT_SIZE(DefinitionHead, 27);

struct LineRecord {
  DefinitionHead id;
  RESNAME owner;
  U16 settings[5];  // the line's owner gives these and the further ones their meaning
  RESNAME mailbox;
  Bytes<1> mailbox_end;
  RESNAME address;
  Bytes<1> address_end;
  U16 further_settings[2];
  Bytes<28> parameters;
  U16 last_setting;
  Far<void> first_device;
  Far<void> next_line;
  Bytes<20> reserved_132;
};
QEL_ASSERT_SIZE(LineRecord, 152);
QEL_ASSERT_OFFSET(LineRecord, parameters, 94);

struct DeviceRecord {
  RecordHead head;
  QueuePart queue;
  Flags<Status> status;
  RESNAME name;
  RESNAME line;
  Bytes<18> address;
  U16 number;
  Bytes<28> parameters;
  Far<void> next_device;
  Bytes<20> reserved_134;
};
QEL_ASSERT_SIZE(DeviceRecord, 154);
QEL_ASSERT_OFFSET(DeviceRecord, queue, queue_offset);
QEL_ASSERT_OFFSET(DeviceRecord, next_device, 130);

enum class ProgramOption : std::uint16_t {
  told_of_deaths = 0x01,  // gets MessageType::process_ended while it runs
};

struct ProgramDefinition {
  DefinitionHead id;
  Bytes<1> name_end;
  Bytes<64> start_data;
  U16 coprocessor;
  Field<Place> place;
  Text<48> program;  // a file name in one of the program directories; blank: started from a shell only
  U16 priority;
  U16 start_data_length;
  U16 start_order;  // automatic programs start in rising order, and all stop in falling order
  Flags<ProgramOption> options;
  Bytes<14> reserved_152;
};
QEL_ASSERT_SIZE(ProgramDefinition, 166);
QEL_ASSERT_OFFSET(ProgramDefinition, coprocessor, 92);
QEL_ASSERT_OFFSET(ProgramDefinition, priority, 144);

struct ProgramRecord {
  RecordHead head;
  QueuePart queue;
  Far<void> first_link;  // the head of a chain that the program keeps
  Flags<Status> status;
  RESNAME name;
  Bytes<7> reserved_69;
  Far<void> own_chain;  // the head of another chain of the program's own, which only the report follows
};
QEL_ASSERT_SIZE(ProgramRecord, 80);
QEL_ASSERT_OFFSET(ProgramRecord, queue, queue_offset);
QEL_ASSERT_OFFSET(ProgramRecord, first_link, 44);
QEL_ASSERT_OFFSET(ProgramRecord, own_chain, 76);

struct MessageQueueRecord {
  RecordHead head;
  QueuePart queue;
  Flags<Status> status;
  RESNAME name;
  Bytes<1> name_end;
  U16 coprocessor;
  Field<Place> place;
  Bytes<4> reserved_70;
  U16 priority;
  Bytes<20> reserved_76;
};
QEL_ASSERT_SIZE(MessageQueueRecord, 96);
QEL_ASSERT_OFFSET(MessageQueueRecord, queue, queue_offset);
QEL_ASSERT_OFFSET(MessageQueueRecord, priority, 74);

// The definition of a transaction queue or a group.
struct OwnedDefinition {
  DefinitionHead id;
  Bytes<1> name_end;
  RESNAME owner;
  Bytes<21> reserved_45;
};
QEL_ASSERT_SIZE(OwnedDefinition, 66);

// The live record of a transaction queue begins with a DefinitionHead; the rest is the queue services'.
inline constexpr std::size_t queue_start_block_size = 292;

struct PrinterRecord {
  RecordHead head;
  QueuePart queue;
  Flags<Status> status;
  RESNAME name;
  RESNAME owner;
  Text<8> device;
  Bytes<18> reserved_90;
};
QEL_ASSERT_SIZE(PrinterRecord, 108);
QEL_ASSERT_OFFSET(PrinterRecord, queue, queue_offset);
QEL_ASSERT_OFFSET(PrinterRecord, device, 82);

enum class SessionFlag : std::uint16_t {
  active = 0x01,
  program_running = 0x10,
  awaiting_answer = 0x20,
  alerts_waiting = 0x40,
  sound_on = 0x80,
  primary = 0x100,
};

enum class SessionState : std::uint16_t { ended = 0, running = 1, stop_asked = 4 };

struct SessionRecord {
  Field<Kind> kind;
  SharedFlags<SessionFlag> flags;
  Bytes<2> reserved_4;
  QueuePart queue;
  Flags<Status> status;
  Bytes<4> reserved_48;
  RESNAME name;
  RESNAME related;  // the owner in a definition; in the live record, the name the session calls under
  RESNAME user;
  Text<8> view;
  Text<8> configuration;
  Text<8> profile;
  Bytes<1> reserved_127;
  Field<SessionState> state;
  U16 window;
  U16 process_id;
  Text<18> wake_up_name;
  U32 wake_up_handle;
  Event program_busy;
  Event held_back;
  U32 process;  // whose end ends the session: its program, or until that runs, its starter
  Bytes<16> reserved_168;
};
QEL_ASSERT_SIZE(SessionRecord, 184);
QEL_ASSERT_OFFSET(SessionRecord, queue, queue_offset);  // with no RecordHead before it
QEL_ASSERT_OFFSET(SessionRecord, name, 52);
QEL_ASSERT_OFFSET(SessionRecord, state, 128);
QEL_ASSERT_OFFSET(SessionRecord, held_back, 160);

struct AliasDefinition {
  DefinitionHead id;
  RESNAME target;
  Bytes<20> reserved_44;
};
QEL_ASSERT_SIZE(AliasDefinition, 64);

struct RemoteDefinition {
  DefinitionHead id;
  Bytes<1> name_end;
  RESNAME partner;  // blank: found from the name's node part
  Bytes<15> reserved_45;
  Field<Place> place;
  Bytes<4> reserved_62;
};
QEL_ASSERT_SIZE(RemoteDefinition, 66);
QEL_ASSERT_OFFSET(RemoteDefinition, place, 60);

struct NetworkNameDefinition {
  DefinitionHead id;
  Bytes<1> name_end;
  RESNAME adapter;
  RESNAME outbound;
  RESNAME receiver;
  Bytes<1> reserved_79;
  U16 representation;
  U16 code_page;
  U16 names_exchanged;
  U16 data_only;
  Text<10> password;  // scrambled (qel/security.h)
  Text<10> access_user;
  Bytes<78> reserved_108;
};
QEL_ASSERT_SIZE(NetworkNameDefinition, 186);
QEL_ASSERT_OFFSET(NetworkNameDefinition, adapter, 28);

struct NetworkNameRecord {
  DefinitionHead id;
  Bytes<1> name_end;
  Far<MessageHeader> held_command;
  RESNAME outbound;  // optional: the resource that takes what goes to this partner
  Bytes<1> outbound_end;
  Far<DirectoryEntry> outbound_entry;  // null or the name block itself: its adapter
  RESNAME receiver;                    // the resource that gets what arrives from this partner
  Bytes<1> receiver_end;
  Far<DirectoryEntry> receiver_entry;
  Bytes<8> reserved_76;
  U16 name_number;
  U16 representation;
  U16 ended_threads;
  Bytes<8> reserved_90;
  U16 names_exchanged;
  U16 data_only;
  Bytes<108> reserved_102;
  U16 code_page;
  Bytes<40> reserved_212;
  Text<10> access_user;  // DECnet: the user of the access data that a link to the partner carries
  Text<10> password;
  Bytes<10> reserved_272;
};
QEL_ASSERT_SIZE(NetworkNameRecord, 282);
QEL_ASSERT_OFFSET(NetworkNameRecord, outbound_entry, 50);
QEL_ASSERT_OFFSET(NetworkNameRecord, receiver_entry, 72);
QEL_ASSERT_OFFSET(NetworkNameRecord, representation, 86);
QEL_ASSERT_OFFSET(NetworkNameRecord, names_exchanged, 98);
QEL_ASSERT_OFFSET(NetworkNameRecord, code_page, 210);
QEL_ASSERT_OFFSET(NetworkNameRecord, access_user, 252);
QEL_ASSERT_OFFSET(NetworkNameRecord, password, 262);

struct AdapterDefinition {
  DefinitionHead id;
  Bytes<1> name_end;
  RESNAME owner;
  Bytes<1> owner_end;
  U16 number;
  U16 most_sessions;
  Bytes<22> reserved_50;
};
QEL_ASSERT_SIZE(AdapterDefinition, 72);

enum class AdapterState : std::uint16_t { running = 1, starting = 2, stopping = 4 };

// Also called the link record.
struct AdapterRecord {
  RecordHead head;
  QueuePart queue;
  Flags<Status> status;
  RESNAME name;
  Bytes<1> name_end;
  U16 number;
  Bytes<2> reserved_68;
  Field<AdapterState> state;
  Bytes<10> reserved_72;
  Far<void> first_session;
  Bytes<12> reserved_86;
  U16 sessions_in_use;
  U16 most_sessions;
  U16 names_started;
  Bytes<2> reserved_104;
  Far<DirectoryEntry> entry;
  Bytes<4> reserved_110;
  Far<AdapterRecord> next_link;
  Bytes<6> reserved_118;
};
QEL_ASSERT_SIZE(AdapterRecord, 124);
QEL_ASSERT_OFFSET(AdapterRecord, queue, queue_offset);
QEL_ASSERT_OFFSET(AdapterRecord, number, 66);
QEL_ASSERT_OFFSET(AdapterRecord, first_session, 82);
QEL_ASSERT_OFFSET(AdapterRecord, sessions_in_use, 98);
QEL_ASSERT_OFFSET(AdapterRecord, entry, 106);
QEL_ASSERT_OFFSET(AdapterRecord, next_link, 114);

struct DatabaseRecord {
  DefinitionHead id;
  Bytes<1> name_end;
  RESNAME owner;
  Bytes<185> reserved_45;
};
QEL_ASSERT_SIZE(DatabaseRecord, 230);

struct UiFileSet {
  U16 word;  // the toolkit's
  UiFile files[3];
};
QEL_ASSERT_SIZE(UiFileSet, 134);

// What an application connects to: the panel files that its connection opens, the windowed UI resource
// that shows them, and a library of its own window classes. Its name is the directory entry's, which
// is also the name to which the UI resource addresses its answers.
struct UiDefinitionRecord {
  DefinitionHead id;
  Bytes<5> reserved_27;
  UiFileSet set_a;
  UiFileSet set_b;
  U16 connections;  // using the definition; the last one to give its use back purges the block
  RESNAME owner;    // the windowed UI resource
  Bytes<1> reserved_319;
  UiFile library;
  Bytes<90> reserved_364;
  RESNAME further_name;
  Bytes<11> reserved_471;
};
QEL_ASSERT_SIZE(UiDefinitionRecord, 482);
QEL_ASSERT_OFFSET(UiDefinitionRecord, set_a, 32);
QEL_ASSERT_OFFSET(UiDefinitionRecord, set_a.files[1].directory, 78);
QEL_ASSERT_OFFSET(UiDefinitionRecord, set_a.files[2].name, 154);
QEL_ASSERT_OFFSET(UiDefinitionRecord, set_b, 166);
QEL_ASSERT_OFFSET(UiDefinitionRecord, set_b.files[2].name, 288);
QEL_ASSERT_OFFSET(UiDefinitionRecord, connections, 300);
QEL_ASSERT_OFFSET(UiDefinitionRecord, owner, 302);
QEL_ASSERT_OFFSET(UiDefinitionRecord, library, 320);
QEL_ASSERT_OFFSET(UiDefinitionRecord, library.name, 352);
QEL_ASSERT_OFFSET(UiDefinitionRecord, further_name, 454);

inline constexpr std::size_t widest_record = sizeof(UiDefinitionRecord);

// Where the fields that all kinds share lie in the records of one kind.
struct KindLayout {
  std::size_t live_size;  // 0: the kind has no live record
  std::size_t file_size;
  std::size_t live_status;
  std::size_t file_status;
  std::size_t file_name;
  std::size_t file_related;  // 0: the kind names no other entry
  std::size_t queue;         // where the QueuePart lies in the live record; 0: the kind has no queue

  constexpr bool has_queue() const { return queue != 0; }
};

// What the system knows of one kind of resource. The one table of them is by kind code from 1.
struct KindTraits {
  Kind kind;
  std::string_view block_name;  // as control-block reports name it; empty for a kind without one
  std::string_view plain_name;  // as the administrator's status shows it
  KindLayout layout;
  std::uint16_t live_template;  // the system templates of its live record and of its definition
  std::uint16_t file_template;
};

inline constexpr std::size_t kind_count = static_cast<std::size_t>(Kind::ui_definition);

// For a table by kind code from 1: true when row i holds kind i + 1, and a row stands for every kind.
template <class Row, std::size_t rows>
constexpr bool in_kind_order(const Row (&table)[rows]) {
  for (std::size_t row = 0; row < rows; ++row) {
    if (table[row].kind != static_cast<Kind>(row + 1)) return false;
  }
  return rows == kind_count;
}

// Null for a code that is no kind of resource.
const KindTraits* traits_of(Kind kind) noexcept;
inline const KindLayout* layout_of(Kind kind) noexcept {
  const KindTraits* traits = traits_of(kind);
  return traits ? &traits->layout : nullptr;
}

}  // namespace qel
