// Record files: the request block and the stubs of QELFSLIB.
#pragma once

#include <concepts>
#include <functional>
#include <string>

#include "qel/directory.h"

namespace qel {

enum class FileFunction : std::uint16_t {
  open = 1,
  close = 2,
  clear_opens = 3,
  release_lock = 4,
  read = 5,
  rewrite = 6,
  add = 7,
  remove = 8,
  read_next = 9,
  read_control = 10,
  write_control = 11,
  read_directory = 12,
  read_free_space = 13,
  read_lock_table = 14,
  create = 15,
  copy = 17,
  initialize = 18,
};

enum class FileKind : std::uint16_t {
  general = 0,
  control_blocks = 1,
  segments = 2,
  first_node_table = 3,
  second_node_table = 4,
  trace = 6,
  disk_queue = 7,  // keys repeat, and read-next keeps to one key in the order of adding
};

enum class FileOption : std::uint16_t {
  none = 0,
  lock = 1,  // for the control record it locks the whole file
  plain = 2,
  // For QEL_FSRELS_LOCK.
  own_locks = 7,
  all_records = 9,
  file_lock = 13,
  one_record = 14,
};

// In a key a zero byte equals a blank. A key that is not blank wins over the record number.
using RecordKey = Text<18>;

struct FileRequest {
  U16 priority;
  Flags<MessageFlag> flags;
  Bytes<2> reserved_4;
  Far<void> record;  // after a read: a core block that the caller frees
  U16 length;
  U16 number;
  Field<FileFunction> function;
  Field<FileOption> option;
  U16 result;
  U16 tag;
  Event pending;
  Text<32> file;
  Text<32> second_file;
  RecordKey key;
  RESNAME requester;
  Text<8> reserved_125;
  NodeName node;
  Bytes<5> reserved_141;
  U16 slots;
  U16 largest_record;
  U16 most_entries;
  U16 entries;
  Bytes<14> reserved_154;
  Field<FileKind> kind;
  U16 organisation;
  U16 fifth_value;
};
QEL_ASSERT_SIZE(FileRequest, 174);
QEL_ASSERT_OFFSET(FileRequest, result, 18);
QEL_ASSERT_OFFSET(FileRequest, pending, 22);
QEL_ASSERT_OFFSET(FileRequest, requester, 108);
QEL_ASSERT_OFFSET(FileRequest, slots, 146);
QEL_ASSERT_OFFSET(FileRequest, kind, 168);

// A request is counted at its FileFunction; these, which no function has, count what went wrong.
enum class FailureCounter : std::size_t { locked = 16, not_found = 22, other = 23 };
inline constexpr std::size_t file_counter_count = 24;

enum class OrganisationFlag : std::uint16_t { first = 0x08, third = 0x20, fourth = 0x40 };

struct FileControlRecord {
  I32 created;
  Bytes<2> reserved_4;
  U16 slots;
  U16 largest_record;
  U16 in_use;
  U16 fifth_value;
  Flags<OrganisationFlag> organisation;
  U32 total_bytes;
  U16 counters[file_counter_count];
  Bytes<24> reserved_68;
  U32 used_bytes;
  Bytes<12> reserved_96;
  Field<FileKind> kind;
};
QEL_ASSERT_SIZE(FileControlRecord, 110);
QEL_ASSERT_OFFSET(FileControlRecord, counters, 20);
QEL_ASSERT_OFFSET(FileControlRecord, used_bytes, 92);

struct FileLockEntry {
  // In `entries`: the file itself is locked, and the one entry names its holder.
  static constexpr std::uint16_t whole_file = 0xFFFF;
  Text<33> holder;
  Bytes<1> reserved_33;
  U16 number;
  RecordKey key;
};
QEL_ASSERT_SIZE(FileLockEntry, 54);

// A run of free slots.
struct FreeSpaceEntry {
  U32 first;
  U32 last;
};

struct FileDirectoryEntry {
  Bytes<8> reserved_0;
  U16 tag;
  U16 number;
  U16 length;
  RecordKey key;
};
QEL_ASSERT_SIZE(FileDirectoryEntry, 32);

extern "C" {
void QEL_FSCLEAR(FileRequest* request) noexcept;
// For the server: says whose queue takes file requests.
Result QEL_FS_INIT(DirectoryEntry* server) noexcept;

// Each waits for the server; rc::no_file_server when it is not running or dies. None needs an earlier open.
Result QEL_FSOPEN_FILE(FileRequest* request) noexcept;
Result QEL_FSCLOS_FILE(FileRequest* request) noexcept;
Result QEL_FSCLEAR_OPENS(FileRequest* request) noexcept;
Result QEL_FSRELS_LOCK(FileRequest* request) noexcept;
Result QEL_FSREAD_REC(FileRequest* request) noexcept;
Result QEL_FSWRITE_REC(FileRequest* request) noexcept;
Result QEL_FSADD_REC(FileRequest* request) noexcept;
Result QEL_FSDEL_REC(FileRequest* request) noexcept;
Result QEL_FSREAD_NEXT(FileRequest* request) noexcept;
Result QEL_FSREAD_CTRL(FileRequest* request) noexcept;
Result QEL_FSWRITE_CTRL(FileRequest* request) noexcept;
// At most `most_entries` entries, of the records with the given tag (0: all).
Result QEL_FSREAD_DRM(FileRequest* request) noexcept;
Result QEL_FSREAD_FSM(FileRequest* request) noexcept;
Result QEL_FSREAD_LT(FileRequest* request) noexcept;
Result QEL_FSCREATE(FileRequest* request) noexcept;
// A copy onto itself compresses the file; with a blank second name it expands it to the sizes given.
Result QEL_FSFILE_COPY(FileRequest* request) noexcept;
Result QEL_FSFILE_INIT(FileRequest* request) noexcept;
}

struct StoredRecord {
  std::uint16_t number = 0;
  RecordKey key;
  std::uint16_t tag = 0;
  std::string data;

  // The data as a record, filled up with zeros if they are shorter.
  template <class Record>
  Record as() const {
    Record record{};
    copy_bytes(writable_bytes_of(record), text_bytes(data));
    return record;
  }
};

// How a change of one record went.
struct RecordChange {
  FileFunction step = FileFunction::open;  // the one that failed, when `result` is not 0
  Result result = rc::ok;
  Result closed = rc::ok;  // of the close that follows every open

  Result first_failure() const { return result != rc::ok ? result : closed; }
};

// One record file as one requester uses it. A record is named by its key or, with a blank key, its number.
class RecordFile {
 public:
  RecordFile(std::string_view file, std::string_view requester);

  // A cleared block that names the file and the requester, for the stubs that have no function here.
  FileRequest request() const { return base_; }

  Result open() const;
  Result close() const;
  // `record` says which one, and gets it.
  Result read(StoredRecord& record, FileOption option = FileOption::none) const;
  // The one after `record.number`; 0 gives the first, and rc::end_of_file follows the last.
  Result read_next(StoredRecord& record) const;
  // Leaves the new number in `record`.
  Result add(StoredRecord& record) const;
  Result rewrite(const StoredRecord& record) const;
  Result remove(const StoredRecord& record) const;
  Result read_control(FileControlRecord& control, FileOption option = FileOption::none) const;
  Result initialize() const;
  Result release_locks() const;

  // Opens the file, reads the record of `key` under its lock, lets `alter` change its data, writes it back
  // and closes the file. Whichever step fails, the lock is released and the opened file closed.
  RecordChange change(const RecordKey& key, const std::function<void(std::string& data)>& alter) const;

 private:
  FileRequest base_;
};

// Changes the stored image of an information segment in the segments file, as `change` says.
template <class Segment, std::invocable<Segment&> Change>
RecordChange change_stored_segment(const RecordFile& segments, Change change) {
  const RecordKey key = std::to_string(static_cast<int>(Segment::segment_id));
  return segments.change(key, [&change](std::string& data) {
    Segment segment = StoredRecord{.data = data}.as<Segment>();
    change(segment);
    data = as_text(bytes_of(segment));
  });
}

}  // namespace qel
