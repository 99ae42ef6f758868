// Defining and maintaining transaction queues: the requests to QELSURA0, QELSURC0 and QELSURB0.
//
// Each call waits for its answer and copies it over the request whatever the result, since a refusal
// names its field or file there, and since some successes are not 0.
#pragma once

#include "qel/request.h"

namespace qel {

// ---- Set-up: the target is QELSURA0 of the node that is to hold the queue ----

enum class SetupFunction : std::uint8_t { none = 0, define = 1, change = 2, remove = 3, describe = 4 };

enum class QueueOption : std::uint16_t {
  memory_copy = 0x01,
  primary_copy = 0x02,
  alternate_copy = 0x04,
  resident = 0x08,  // the copy in memory outlives the last close
  // These are kept for the queue's users; the first two only for plain queues.
  option_10 = 0x10,
  option_20 = 0x20,
  option_40 = 0x40,
  option_80 = 0x80,
  option_100 = 0x100,
};

inline constexpr std::int32_t largest_element = 60'000;
inline constexpr std::int32_t longest_plain_queue = 16'300;

// Names the field that made a request fail.
enum class SetupField : std::uint16_t {
  none = 0,
  file_name = 1,
  most_elements = 3,
  element_size = 4,
  memory_copy = 5,
  primary_copy = 6,
  alternate_copy = 7,
  resident = 8,
  key_length = 9,
  key_offset = 10,
  // Of alternate key 1; see field_of_key().
  alternate_key_name = 13,
  alternate_key_length = 14,
  alternate_key_offset = 15,
  primary_directory = 38,
  alternate_directory = 39,
  options_40_and_80 = 46,
  option_100 = 48,
};

// `field` of the alternate key at `index`, which counts from 0.
constexpr SetupField field_of_key(SetupField field, std::size_t index) {
  constexpr std::size_t fields_per_key = 5;
  return SetupField(static_cast<std::size_t>(field) + fields_per_key * index);
}

struct SetupHead {
  Field<SetupFunction> function;
  RESNAME name;
  Text<8> file_name;
  I32 most_elements;
  I32 element_size;
  Flags<QueueOption> options;
};

struct SetupTail {
  Text<32> primary_directory;  // blank: the node's default
  Text<32> alternate_directory;
  Field<SetupField> failed_field;
  Text<44> failed_path;
};

struct KeyDescription {
  I16 length;
  I32 offset;
  U16 attribute;  // by custom 'C' for characters and 'I' for an integer
  Text<20> text;
};

struct AlternateKeyDescription {
  Text<8> name;  // blank: this key and those after it are not defined
  KeyDescription key;
};

// A keyed queue.
struct TableDescription {
  SetupHead head;
  KeyDescription key;
  AlternateKeyDescription alternate_keys[5];
  SetupTail tail;
};
QEL_ASSERT_SIZE(TableDescription, 354);
QEL_ASSERT_OFFSET(TableDescription, key, 36);
QEL_ASSERT_OFFSET(TableDescription, alternate_keys, 64);
QEL_ASSERT_OFFSET(TableDescription, tail, 244);

// A plain queue.
struct QueueDescription {
  SetupHead head;
  SetupTail tail;
};
QEL_ASSERT_SIZE(QueueDescription, 146);

// ---- Maintenance: the target is the queue itself ----

enum class MaintenanceFunction : std::uint16_t {
  backup = 1,
  restore = 2,
  reload = 3,   // adds the backup's elements to those that are there
  replace = 4,  // empties the queue first
  verify = 5,
  reload_and_delete = 6,
};

struct MaintenanceRequest {
  RESNAME name;
  Bytes<1> name_end;
  Text<32> directory;  // of the backup files
  Field<MaintenanceFunction> function;
  U16 result;
  Text<18> texts[4];  // the file concerned; after rc::partly_restored, which copies are restored
  U16 detail;         // by result: an error number, a key's number, the elements offered
  U16 duplicates;
};
QEL_ASSERT_SIZE(MaintenanceRequest, 130);
QEL_ASSERT_OFFSET(MaintenanceRequest, result, 52);
QEL_ASSERT_OFFSET(MaintenanceRequest, detail, 126);

enum class CopyFunction : std::uint16_t {
  renew_alternate = 0,  // copies over it and clears its mark
  renew_primary = 1,
  copy_to_alternate = 2,
  copy_to_primary = 3,
  clear_primary_mark = 4,
  clear_alternate_mark = 5,
  display = 6,
};

enum class CopyState : std::int16_t { absent = -1, current = 0, marked = 1 };

struct OnlineMaintenanceRequest {
  Field<CopyFunction> function;
  Field<CopyState> primary;
  Field<CopyState> alternate;
  Text<44> failed;  // a path, or the queue's name
};
QEL_ASSERT_SIZE(OnlineMaintenanceRequest, 50);

extern "C" {
Result QEL_TABLE_INIT(ParameterBlock* block, TableDescription* description) noexcept;
Result QEL_QUEUE_INIT(ParameterBlock* block, QueueDescription* description) noexcept;
// The result is also left in the request, even when no answer came.
Result QEL_TQ_RES_MAINT(ParameterBlock* block, MaintenanceRequest* request) noexcept;
Result QEL_TQ_ONL_MAINT(ParameterBlock* block, OnlineMaintenanceRequest* request) noexcept;
}

}  // namespace qel
