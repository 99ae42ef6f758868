#include "qel/memory.h"
#include "qel/record_files.h"

namespace qel {
namespace {

using Stub = Result(FileRequest*);

Result run(Stub* stub, FileRequest request, FileOption option = FileOption::none) {
  request.option = option;
  return stub(&request);
}

Result fetch(Stub* stub, FileRequest request, StoredRecord& record, FileOption option) {
  request.number = record.number;
  request.key = record.key;
  request.option = option;
  if (const Result failure = stub(&request)) return failure;
  const CorePtr<char> data(static_cast<char*>(request.record.get()));
  record = {request.number, request.key, request.tag, std::string(data.get(), request.length)};
  return rc::ok;
}

Result store(Stub* stub, FileRequest request, const StoredRecord& record, std::uint16_t* number = nullptr) {
  if (record.data.size() > UINT16_MAX) return rc::record_too_long;
  request.record = const_cast<char*>(record.data.data());
  request.length = record.data.size();
  request.number = record.number;
  request.key = record.key;
  request.tag = record.tag;
  const Result result = stub(&request);
  if (number && result == rc::ok) *number = request.number;
  return result;
}

}  // namespace

RecordFile::RecordFile(std::string_view file, std::string_view requester) {
  QEL_FSCLEAR(&base_);
  base_.priority = ordinary_priority;
  base_.file = file;
  base_.requester = requester;
  base_.node = this_node();
}

Result RecordFile::open() const { return run(QEL_FSOPEN_FILE, base_); }
Result RecordFile::close() const { return run(QEL_FSCLOS_FILE, base_); }
Result RecordFile::initialize() const { return run(QEL_FSFILE_INIT, base_); }
Result RecordFile::release_locks() const { return run(QEL_FSRELS_LOCK, base_, FileOption::own_locks); }

Result RecordFile::read(StoredRecord& record, FileOption option) const {
  return fetch(QEL_FSREAD_REC, base_, record, option);
}
Result RecordFile::read_next(StoredRecord& record) const {
  return fetch(QEL_FSREAD_NEXT, base_, record, FileOption::none);
}
Result RecordFile::add(StoredRecord& record) const {
  return store(QEL_FSADD_REC, base_, record, &record.number);
}
Result RecordFile::rewrite(const StoredRecord& record) const { return store(QEL_FSWRITE_REC, base_, record); }
Result RecordFile::remove(const StoredRecord& record) const {
  return store(QEL_FSDEL_REC, base_, {record.number, record.key});
}

Result RecordFile::read_control(FileControlRecord& control, FileOption option) const {
  StoredRecord record;
  const Result result = fetch(QEL_FSREAD_CTRL, base_, record, option);
  if (result == rc::ok) control = record.as<FileControlRecord>();
  return result;
}

RecordChange RecordFile::change(const RecordKey& key, const std::function<void(std::string&)>& alter) const {
  RecordChange outcome{.result = open()};
  if (outcome.result != rc::ok) return outcome;
  StoredRecord record{.key = key};
  outcome.step = FileFunction::read;
  outcome.result = read(record, FileOption::lock);
  if (outcome.result == rc::ok) {
    alter(record.data);
    outcome.step = FileFunction::rewrite;
    outcome.result = rewrite(record);
  }
  if (outcome.result != rc::ok) release_locks();
  outcome.closed = close();
  return outcome;
}

}  // namespace qel
