// Maintenance of record files: the request that QELFSS00 of any node serves, and the records it returns.
#pragma once

#include "qel/record_files.h"

namespace qel {

// The resource part of the server's name.
inline constexpr std::string_view file_utility_server = "QELFSS00";

enum class FileUtilityFunction : std::uint16_t {
  create = 1,
  copy = 2,
  compress = 3,
  expand = 4,
  list_locks = 5,  // returns `entries` FileLockEntry; see there for a locked file
  release_record = 7,
  release_all_records = 8,
  release_file = 9,
  report_space = 10,     // returns a FileSpaceReport and `entries` sizes
  report_counters = 11,  // returns a FileCounterReport
  reset_counters = 12,
  clear_opens = 13,
};

struct FileUtilityRequest {
  Field<FileUtilityFunction> function;
  Text<32> file;
  U16 record_number;  // of the record to release
  Far<void> buffer;   // for what is returned; never followed by the server
  U16 buffer_size;    // comes back as the length of a lock list or of the counters
  U16 entries;
  Text<32> second_file;  // the target of a copy
  U16 slots;             // for create and expand, like the next
  U16 largest_record;
  U16 organisation;  // for create, like the rest
  Field<FileKind> kind;
  U16 fifth_value;
};
QEL_ASSERT_SIZE(FileUtilityRequest, 86);
QEL_ASSERT_OFFSET(FileUtilityRequest, buffer, 36);
QEL_ASSERT_OFFSET(FileUtilityRequest, slots, 76);

struct FileCounterReport {
  U16 counters[file_counter_count];
};
QEL_ASSERT_SIZE(FileCounterReport, 48);

// The sizes of the first runs of free slots follow, each a U32.
struct FileSpaceReport {
  static constexpr std::uint16_t most_free_runs = 30;

  I32 created;
  U16 slots;
  U16 largest_record;
  U16 fifth_value;
  U32 total_bytes;
  I16 organisation;
  I16 kind;
  U16 in_use;
  U32 used_bytes;
};
QEL_ASSERT_SIZE(FileSpaceReport, 24);

extern "C" {
// The block's target is the server. What would not fit `buffer_size` is not returned.
Result QEL_FS_UTIL(ParameterBlock* block, FileUtilityRequest* request) noexcept;
}

}  // namespace qel
