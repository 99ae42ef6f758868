// Requests about control blocks, which a node's QELCBR00 serves: the commands of QEL_UTIL, and lists.
#pragma once

#include "qel/directory.h"

namespace qel {

// A request's kind code is a Kind, a SegmentId, or one of these.
namespace kind_code {
inline constexpr std::uint16_t first_node_table = 70;
inline constexpr std::uint16_t second_node_table = 71;
inline constexpr std::uint16_t directory = 90;
}  // namespace kind_code

enum class UtilityCommand : std::uint16_t {
  define = 1,
  update = 2,
  remove = 3,
  read = 4,
  first_report = 5,  // these go on to QELCBR01
  last_report = 18,
  read_next = 21,
  supply = 22,
  initialize = 23,
  start = 24,
  stop = 25,
  redefine = 26,
  list = 27,
};

constexpr bool is_report(UtilityCommand command) {
  return command >= UtilityCommand::first_report && command <= UtilityCommand::last_report;
}

enum class UtilitySource : std::uint16_t { live = 1, file = 2, live_list = 3 };
enum class NameFilter : std::uint16_t { applications = 1, system = 2, all = 3 };

// The data of a control-block command (type 98). A record follows it in some commands and answers.
struct ControlBlockCommand {
  U16 kind;
  Field<UtilityCommand> command;
  Field<UtilitySource> source;
  Field<NameFilter> filter;
  Text<32> file;  // blank: the kind's own
  Bytes<8> reserved_40;
  RESNAME name;
  RESNAME printer;
  Bytes<4> reserved_82;
  U16 option;
  RESNAME requester;
  RESNAME spooler;
  U16 from_report_task;
  U16 report_task;
};
QEL_ASSERT_SIZE(ControlBlockCommand, 126);
QEL_ASSERT_OFFSET(ControlBlockCommand, option, 86);

// For QEL_UTIL. A null text stands for blanks.
struct UtilityRequest {
  U16 kind;
  Field<UtilityCommand> command;
  Field<UtilitySource> source;
  Field<NameFilter> filter;
  U16 option;
  U16 from_report_task;
  U16 report_task;
  Far<const char> file;
  Far<const char> name;  // may point into the record
  Far<const char> requester;
  Far<const char> printer;
  Far<const char> spooler;
  Far<void> record;  // sent with a definition or update, and filled by a read
  U32 record_size;
};
QEL_ASSERT_SIZE(UtilityRequest, 42);
QEL_ASSERT_OFFSET(UtilityRequest, record, 34);

// Always waits for the answer.
extern "C" Result QEL_UTIL(ParameterBlock* block, UtilityRequest* request) noexcept;

// QEL_UTIL for the one record of that kind, read or written, that stands under `name`.
template <class Record>
Result util_for_record(ParameterBlock& block, std::uint16_t kind, UtilityCommand command,
                       UtilitySource source, const std::string& name, Record& record) {
  UtilityRequest request{.kind = kind,
                         .command = command,
                         .source = source,
                         .name = name.c_str(),
                         .record = &record,
                         .record_size = sizeof record};
  return QEL_UTIL(&block, &request);
}

enum class ListOption : std::uint16_t { national_order = 0x01, sorted = 0x02 };

// The data of a data message that asks for a list. The list comes back as data messages.
struct ListRequest {
  static constexpr std::string_view list_name = "QELCBLST";
  static constexpr std::int16_t as_many_as_fit = -1;
  ControlBlockCommand command;  // its name is a pattern with "?" and "*"
  U32 kinds;                    // bit k - 1 selects kind k
  Bytes<8> reserved_130;
  Flags<ListOption> options;
  I16 entries_per_block;
  U32 requesters_value;
  Bytes<4> reserved_146;
  Text<16> name;
};
QEL_ASSERT_SIZE(ListRequest, 166);
QEL_ASSERT_OFFSET(ListRequest, name, 150);

struct ListHeader {
  static constexpr std::uint16_t nothing_selected = 7777;
  Text<8> name;
  U16 level;
  U32 kinds;
  Bytes<8> reserved_14;
  Field<UtilityCommand> command;
  Field<UtilitySource> source;
  U32 requesters_value;
  U16 block_number;
  U16 last;
  U16 entries;
  U16 note;
  Bytes<20> reserved_38;
};
QEL_ASSERT_SIZE(ListHeader, 58);
QEL_ASSERT_OFFSET(ListHeader, block_number, 30);

// Zeros of the kind's file size follow, and then its live record, or zeros of that size.
struct ListEntryHead {
  DirectoryEntry entry;
  RESNAME owner;
  RESNAME related;
};
QEL_ASSERT_SIZE(ListEntryHead, 94);

}  // namespace qel
