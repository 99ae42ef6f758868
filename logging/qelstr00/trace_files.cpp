#include "logging/qelstr00/trace_files.h"

#include <algorithm>
#include <mutex>

#include "logging/log_file/digits.h"
#include "qel/log_utilities.h"
#include "qel/logging/msg.h"
#include "runtime/system/configuration/configuration.h"

namespace qel::logging {
namespace {

std::string three_places(unsigned number) { return formatted("%*u", 3, number); }

}  // namespace

TraceFiles::TraceFiles(const Resource& tracer, TraceSegment& options, Complaint complain)
    : tracer_(tracer),
      options_(options),
      complain_(std::move(complain)),
      files_{{options.files[0].view(), tracer}, {options.files[1].view(), tracer}} {}

bool TraceFiles::check(const FileOutcome& outcome) const {
  if (outcome.failed()) complain_(outcome.operation, outcome.result, {});
  return !outcome.failed();
}

void TraceFiles::complain_of_open(Result result, std::string_view file) const {
  complain_(file_operation::open, rc::open_error, {three_places(result), std::string(file)});
}

Result TraceFiles::open(std::size_t index) {
  const FileOutcome outcome = files_[index].open();
  if (outcome.result == rc::not_a_trace_file) {
    complain_(MessageType::trace, outcome.result, {options_.files[index].str()});
  } else if (outcome.failed() && outcome.operation.code == file_operation::open.code) {
    complain_of_open(outcome.result, options_.files[index].view());
  } else {
    check(outcome);
  }
  return outcome.result;
}

Result TraceFiles::open() {
  const Result first = open(0), second = open(1);
  if (first != rc::ok && second != rc::ok) return second;
  if (!current().is_open()) {
    options_.current_file = first != rc::ok;
    store_current_index();
  }
  check(files_[options_.current_file == 0].close());
  return rc::ok;
}

void TraceFiles::close() {
  for (TraceFile& file : files_) check(file.close());
}

void TraceFiles::add(std::string record) {
  constexpr std::size_t shortest = sizeof(TraceRecordHeader);
  if (current().control().largest_record < shortest)
    return complain_(MessageType::trace, msg::records_too_short, {});
  if (current().control().in_use < current().control().slots) {
    warn_when_filling();
  } else if (!make_room()) {
    return;
  }
  const std::size_t allowed =
      std::min<std::size_t>(options_.longest_record, current().control().largest_record);
  record.resize(std::min(record.size(), std::max(allowed, shortest)));
  record_in<TraceRecordHeader>(std::as_writable_bytes(std::span(record)))->captured_length =
      record.size() - shortest;
  check(current().add(text_bytes(record)));
}

void TraceFiles::warn_when_filling() {
  constexpr std::uint32_t whole = 100;
  const FileControlRecord& control = current().control();
  if (options_.warned != 0 ||
      control.in_use <= std::uint32_t{control.slots} * options_.warning_percentage / whole)
    return;
  options_.warned = 1;
  complain_(MessageType::trace, msg::filling_up, {three_places(options_.warning_percentage)});
}

bool TraceFiles::make_room() {
  options_.warned = 0;
  const std::size_t other = options_.current_file == 0;
  const bool switching = open(other) == rc::ok;
  if (switching) check(current().close());
  // Emptied before it becomes current: killed in between, the next start must not find both files full.
  const bool emptied = check((switching ? files_[other] : current()).start_again_empty());
  if (switching) options_.current_file = other;
  complain_(MessageType::trace, switching ? msg::switched : msg::started_again, {});
  store_current_index();
  return emptied;
}

void TraceFiles::store_current_index() const {
  const Locked lock(options_.head.lock);
  const RecordChange change = change_stored_segment<TraceSegment>(
      RecordFile(system::segments_file, tracer_.name()),
      [this](TraceSegment& stored) { stored.current_file = options_.current_file; });
  if (change.step == FileFunction::open && change.result != rc::ok)
    return complain_of_open(change.result, system::segments_file);
  check({change.step == FileFunction::read ? file_operation::read : file_operation::rewrite, change.result});
  check({file_operation::close, change.closed});
}

}  // namespace qel::logging
