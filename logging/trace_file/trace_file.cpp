/*
 * Wraps a record file so that each request returns its operation together with its result, and
 * keeps a copy of the control record. open() fills that copy, add() counts in it and close()
 * resets it.
 */
#include "logging/trace_file/trace_file.h"

#include <utility>

#include "qel/log_utilities.h"

namespace qel::logging {

FileOutcome TraceFile::open() {
  if (const Result failure = file_.open()) return {file_operation::open, failure};
  // Set before the control record is read, because close() passes the request on to the file only
  // while this is true.
  open_ = true;
  FileOutcome outcome = read_control();
  if (!outcome.failed() && control_.kind != FileKind::trace)
    outcome = {file_operation::open, rc::not_a_trace_file};
  if (outcome.failed()) close();
  return outcome;
}

FileOutcome TraceFile::close() {
  control_ = {};
  // A second close, such as the destructor's after a failed open(), leaves the file alone and
  // gives rc::ok.
  return {file_operation::close, std::exchange(open_, false) ? file_.close() : rc::ok};
}

FileOutcome TraceFile::start_again_empty() {
  if (const Result failure = file_.initialize()) return {file_operation::initialize, failure};
  return read_control();
}

FileOutcome TraceFile::add(ByteView record) {
  StoredRecord stored{.data = std::string(as_text(record))};
  const Result result = file_.add(stored);
  if (result == rc::ok) ++control_.in_use;
  return {file_operation::add, result};
}

FileOutcome TraceFile::read(std::uint16_t index, StoredRecord& record) const {
  // read_next() gives the record behind the number it is handed, so index 0 leads to record 1.
  record = {.number = index};
  return {file_operation::read_next, file_.read_next(record)};
}

FileOutcome TraceFile::read_control() { return {file_operation::read_control, file_.read_control(control_)}; }

std::vector<StoredRecord> records_of(std::string_view path, const Resource& user) {
  std::vector<StoredRecord> records;
  TraceFile file(path, user);
  if (file.open().failed()) return records;
  StoredRecord record;
  // Any failure ends the list, and what was read up to then is returned.
  for (std::uint16_t index = 0; !file.read(index, record).failed(); ++index) records.push_back(record);
  return records;
}

}  // namespace qel::logging
