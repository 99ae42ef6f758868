// A trace file: a record file of the trace kind, whose records are numbered from 1 in the order of adding.
#pragma once

#include <vector>

#include "qel/record_files.h"
#include "qel/resource.h"

namespace qel::logging {

// The operation codes under which failed file requests are logged.
namespace file_operation {
inline constexpr Operation add{operation_code::add_file_record};
inline constexpr Operation close{operation_code::close_file};
inline constexpr Operation initialize{operation_code::empty_file};
inline constexpr Operation open{operation_code::open_file};
inline constexpr Operation read{operation_code::read_file_record};
inline constexpr Operation read_control{operation_code::read_control_record};
inline constexpr Operation read_next{operation_code::read_next_file_record};
inline constexpr Operation rewrite{operation_code::rewrite_file_record};
}  // namespace file_operation

struct FileOutcome {
  Operation operation = op::none;
  Result result = rc::ok;

  bool failed() const { return result != rc::ok; }
};

// Closes the file when it goes.
class TraceFile {
 public:
  TraceFile(std::string_view path, const Resource& user) : file_(path, user.name()) {}
  ~TraceFile() { close(); }
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  // Reads the control record too. After a failure, such as rc::not_a_trace_file, the file is closed.
  FileOutcome open();
  FileOutcome close();
  FileOutcome start_again_empty();
  FileOutcome add(ByteView record);
  // The record that has that index, from 0; rc::end_of_file behind the last.
  FileOutcome read(std::uint16_t index, StoredRecord& record) const;

  bool is_open() const { return open_; }
  // As it was when the file was opened, but for what this object has done since.
  const FileControlRecord& control() const { return control_; }

 private:
  FileOutcome read_control();

  RecordFile file_;
  FileControlRecord control_;
  bool open_ = false;
};

// Every record of the trace file, in the order of adding; none when it cannot be opened.
std::vector<StoredRecord> records_of(std::string_view path, const Resource& user);

}  // namespace qel::logging
