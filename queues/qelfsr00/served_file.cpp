/*
 * Carries out the requests for one open record file and keeps what the file itself does not hold:
 * who has locked it or its records, and the running counters. serve() turns away requests that
 * another's file lock bars, sends the rest through dispatch() to the store, and counts the
 * outcome. Data for the requester is placed in a block that the call owns until the server
 * completes the request. open() has to succeed before serve() is used.
 */
#include "queues/qelfsr00/served_file.h"

#include <algorithm>

#include "platform/files/paths.h"

namespace qel::queues {
namespace {

// The call owns the new block, and the request merely points to it. Without memory the request is
// left as it was.
Result give(FileCall& call, ByteView data) {
  call.answer = allocate<std::byte>(data.size());
  if (!call.answer) return rc::no_memory;
  call.request.length = copy_bytes({call.answer.get(), data.size()}, data);
  call.request.record = call.answer.get();
  return rc::ok;
}

// An empty table comes without a block.
template <class Entry>
Result give_table(FileCall& call, std::vector<Entry> entries) {
  // The length field has 16 bits, so a table is cut to the whole entries that fit. With entries of
  // 40 bytes that would be 1638, or 65,520 bytes.
  entries.resize(std::min(entries.size(), UINT16_MAX / sizeof(Entry)));
  call.request.entries = entries.size();
  call.request.length = 0;
  return entries.empty() ? rc::ok : give(call, std::as_bytes(std::span(entries)));
}

// The stub has put the record behind the request, in the same block.
std::string carried_record(const FileRequest& request) {
  const auto* start = reinterpret_cast<const std::byte*>(&request + 1);
  // The stated length is cut to what the block really holds. If a request states 100 bytes and
  // only 60 follow it, 60 are taken.
  return std::string(as_text({start, std::min<std::size_t>(request.length, block_end(&request) - start)}));
}

bool ignores_file_lock(const FileRequest& request) {
  const FileFunction function = request.function;
  // The comparison relies on the order of the enumeration: every function up to release_lock gets
  // past a file lock. A new value placed among them would do so too.
  return function <= FileFunction::release_lock || function == FileFunction::read_lock_table;
}

}  // namespace

// Another process of the same name is its successor, and inherits what it held.
bool ServedFile::Holder::is(const FileRequest& request) const {
  // The process is left out of the comparison on purpose of this rule; only release_locks_of()
  // goes by process.
  return requester == canonical_name(request.requester.view()) && node == request.node;
}

ServedFile::~ServedFile() {
  // Between write_control requests the counters live only in memory, so they are saved here. A
  // file that failed to open, or is no longer the current one, is not written to.
  if (opened_ && is_current()) store_.write_counters(counters_);
}

Result ServedFile::open(std::string_view path) {
  FileControlRecord control;
  Result result = store_.open(path);
  if (result == rc::ok) result = store_.read_control(control);
  // Counting goes on from the values stored in the file.
  std::ranges::copy(control.counters, counters_.begin());
  opened_ = result == rc::ok;
  return result;
}

Result ServedFile::serve(FileCall& call) {
  const FileRequest& request = call.request;
  // A barred request does not reach the store, but it is still counted, as a failure due to a
  // lock.
  const bool barred = file_lock_ && !file_lock_->is(request) && !ignores_file_lock(request);
  const Result result = barred ? rc::file_locked : dispatch(call);
  // Whoever writes the counters does not want to find that write in them.
  if (request.function != FileFunction::write_control) count(request.function, result);
  return result;
}

Result ServedFile::dispatch(FileCall& call) {
  FileRequest& request = call.request;
  switch (request.function) {
    case FileFunction::open:
      // The store is open already, so an open merely reports the kind of file.
      request.kind = store_.shape().kind;
      return rc::ok;
    case FileFunction::close:
      // Closing gives up the requester's locks. The file itself stays open for others.
      return release(request, FileOption::own_locks);
    case FileFunction::clear_opens:
      // Drops the locks of all requesters, first those on records and then the one on the file.
      release(request, FileOption::all_records);
      return release(request, FileOption::file_lock);
    case FileFunction::release_lock:
      return release(request, request.option);
    case FileFunction::read:
    case FileFunction::read_next:
      return read(call, request.function == FileFunction::read_next);
    case FileFunction::add:
      return add(call);
    case FileFunction::rewrite:
    case FileFunction::remove:
      return change(call);
    case FileFunction::read_control:
      return read_control(call);
    case FileFunction::write_control:
      return write_control(call);
    case FileFunction::read_directory:
      return read_directory(call);
    case FileFunction::read_free_space:
      return read_free_space(call);
    case FileFunction::read_lock_table:
      return read_lock_table(call);
    case FileFunction::copy:
      return copy(request);
    case FileFunction::initialize:
      // Record locks go by slot number, and the slots are about to be emptied. A file lock stays
      // in force.
      record_locks_.clear();
      return store_.clear();
    default:
      return rc::unknown_function;
  }
}

Result ServedFile::read(FileCall& call, bool next) {
  FileRequest& request = call.request;
  StoredRecord record{request.number, request.key};
  if (const Result failure = next ? store_.read_next(record) : store_.read(record)) return failure;
  const bool locking = request.option == FileOption::lock;
  // A reader that wants no lock gets the record even while another holds it. One that does is
  // refused before any data is handed over.
  if (locking && locked_by_other(record.number, request)) return rc::record_locked;
  // The lock is set only after this has worked, so a requester that gets no record is not left
  // holding one.
  if (const Result failure = give(call, text_bytes(record.data))) return failure;
  if (locking) {
    record_locks_[record.number] = {canonical_name(request.requester.view()), request.node, call.process,
                                    record.key};
  }
  // The number and key of the record found go back to the requester, who can pass them in again to
  // read on from there.
  request.number = record.number;
  request.key = record.key;
  request.tag = record.tag;
  return rc::ok;
}

Result ServedFile::add(FileCall& call) {
  FileRequest& request = call.request;
  // Number 0 leaves the choice of slot to the store, and the slot chosen is reported back.
  StoredRecord record{0, request.key, request.tag, carried_record(request)};
  const Result result = store_.add(record);
  if (result == rc::ok) request.number = record.number;
  return result;
}

Result ServedFile::change(FileCall& call) {
  const FileRequest& request = call.request;
  StoredRecord record{request.number, request.key};
  // Locks are kept by slot number, so a record that is named by key has to be found before its
  // lock can be checked.
  if (const Result failure = store_.read(record)) return failure;
  if (locked_by_other(record.number, request)) return rc::record_locked;
  if (request.function == FileFunction::rewrite) record.data = carried_record(request);
  const Result result =
      request.function == FileFunction::rewrite ? store_.rewrite(record) : store_.remove(record);
  // Gives up all the locks that the requester has in this file, not just this record's, and does
  // so even if the store failed. The earlier returns leave them in place.
  release(request, FileOption::own_locks);
  return result;
}

Result ServedFile::read_control(FileCall& call) {
  FileControlRecord control;
  if (const Result failure = store_.read_control(control)) return failure;
  // The counters in memory are newer than those in the file, so they replace them in the answer.
  std::ranges::copy(counters_, control.counters);
  const FileRequest& request = call.request;
  if (const Result failure = give(call, bytes_of(control))) return failure;
  if (request.option == FileOption::lock)
    file_lock_ = {canonical_name(request.requester.view()), request.node, call.process};
  return rc::ok;
}

// Only the counters can be written; the rest describes the file as it is.
Result ServedFile::write_control(FileCall& call) {
  // `control` points into these bytes, so they have to stay alive until the counters are copied.
  const std::string bytes = carried_record(call.request);
  const auto* control = record_in<FileControlRecord>(text_bytes(bytes));
  if (!control) return rc::bad_argument;
  std::ranges::copy(control->counters, counters_.begin());
  // This also ends a file lock that the requester took when reading the control record.
  release(call.request, FileOption::own_locks);
  return store_.write_counters(counters_);
}

Result ServedFile::read_directory(FileCall& call) {
  std::vector<StoredRecord> records;
  if (const Result failure = store_.read_all(records)) return failure;
  std::vector<FileDirectoryEntry> entries;
  for (const StoredRecord& record : records) {
    // Only entries that passed the tag filter count towards the limit. A tag of 0 in the request
    // lets every record through.
    if (entries.size() == call.request.most_entries) break;
    if (call.request.tag != 0 && record.tag != call.request.tag) continue;
    entries.push_back(
        {{}, record.tag, record.number, static_cast<std::uint16_t>(record.data.size()), record.key});
  }
  return give_table(call, entries);
}

Result ServedFile::read_free_space(FileCall& call) {
  std::vector<FreeSpaceEntry> runs;
  const Result result = store_.free_space(call.request.most_entries, runs);
  return result != rc::ok ? result : give_table(call, runs);
}

Result ServedFile::read_lock_table(FileCall& call) {
  const auto entry = [](const Holder& holder, std::uint16_t number) {
    return FileLockEntry{.holder = holder.requester.view(), .number = number, .key = holder.key.view()};
  };
  std::vector<FileLockEntry> entries;
  // A file lock stands for the whole table: it is reported as a single entry with number 0, and
  // record locks are not listed beside it.
  if (file_lock_) {
    entries.push_back(entry(*file_lock_, 0));
  } else {
    for (const auto& [number, holder] : record_locks_) entries.push_back(entry(holder, number));
  }
  const Result result = give_table(call, entries);
  // Has to follow give_table(), which has set the count to 1. The special value tells the
  // requester that the entry is for the whole file.
  if (file_lock_) call.request.entries = FileLockEntry::whole_file;
  return result;
}

Result ServedFile::copy(const FileRequest& request) {
  if (request.second_file.blank()) return store_.expand(request.slots, request.largest_record);
  // The Linux paths are compared, not the names as given, so "Q.VQF" is recognised as q.vqf and
  // compressed instead of copied.
  const bool onto_itself =
      platform::linux_path(request.second_file.view()) == platform::linux_path(request.file.view());
  return onto_itself ? store_.compress() : store_.copy_to(request.second_file.view());
}

Result ServedFile::release(const FileRequest& request, FileOption what) {
  switch (what) {
    case FileOption::all_records:
      record_locks_.clear();
      return rc::ok;
    case FileOption::file_lock:
      file_lock_.reset();
      return rc::ok;
    case FileOption::one_record:
      record_locks_.erase(request.number);
      return rc::ok;
    default:
      // Reached for own_locks and for any option not named above. It succeeds even when the
      // requester holds nothing.
      std::erase_if(record_locks_, [&](const auto& lock) { return lock.second.is(request); });
      if (file_lock_ && file_lock_->is(request)) file_lock_.reset();
      return rc::ok;
  }
}

void ServedFile::release_locks_of(std::uint32_t process) {
  // Goes by process, not by name. If a successor has meanwhile locked the record again, the lock
  // carries the new process number and outlasts the notice about the old one.
  std::erase_if(record_locks_, [process](const auto& lock) { return lock.second.process == process; });
  if (file_lock_ && file_lock_->process == process) file_lock_.reset();
}

bool ServedFile::locked_by_other(std::uint16_t number, const FileRequest& request) const {
  // A lock of the requester's own does not count, so the holder can read with a lock again or
  // change the record.
  const auto lock = record_locks_.find(number);
  return lock != record_locks_.end() && !lock->second.is(request);
}

void ServedFile::count(FileFunction function, Result result) {
  // The function's value serves as the index of its counter, so the enumeration and the stored
  // counters have to stay in step.
  if (function >= FileFunction::open && function <= FileFunction::initialize)
    ++counters_[static_cast<int>(function)];
  // Reaching the end is how a walk normally finishes, so it is not counted as a failure.
  if (result == rc::ok || result == rc::end_of_file) return;
  FailureCounter counter = FailureCounter::other;
  if (result == rc::key_not_found || result == rc::free_slot) counter = FailureCounter::not_found;
  if (result == rc::file_locked || result == rc::record_locked) counter = FailureCounter::locked;
  // One failure raises one failure counter besides that of the function. A rewrite that meets
  // another's record lock, for instance, adds one for the rewrite and one under `locked`.
  ++counters_[static_cast<std::size_t>(counter)];
}

}  // namespace qel::queues
