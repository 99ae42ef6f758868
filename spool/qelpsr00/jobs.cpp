#include "spool/qelpsr00/jobs.h"

#include <algorithm>

#include "platform/processes/threads.h"
#include "qel/queue_setup.h"
#include "spool/qelpsr00/spool_file.h"

namespace qel::spool {
namespace {

constexpr std::string_view by_printer = "QELPSFS1", by_status = "QELPSFS2";
constexpr JobNumber control_key = ControlRecord().key;

constexpr int most_rereads = 16;
constexpr std::uint32_t reread_pause = 250;
// About as long as the node takes to start the queue server again.
constexpr int most_reopenings = 20;
constexpr std::uint32_t reopening_pause = 250;

}  // namespace

bool server_went_away(Result result) {
  return result == rc::queue_not_open || result == rc::cancelled || result == rc::not_running ||
         result == rc::no_file_server || result == rc::definition_file_failed;
}

Jobs::~Jobs() {
  if (queue_ && queue_->result() == rc::ok) logged(MessageType::tq_close, queue_->close());
}

Result Jobs::open() {
  const Result result = queue_.emplace(self_.name(), job_queue_name).result();
  if (result != rc::queue_files_unusable) return logged(MessageType::tq_open, result);
  self_.log(MessageType::tq_open, result,
            {.destination = job_queue_name, .inserts = {std::string(job_queue_name)}});
  return result;
}

// A restart of the queue server has closed the handle, and nothing else. The requests that come here can
// be made again whether or not the server carried them out before it died.
template <class Request>
Result Jobs::with_queue(Request request) {
  Result result = queue_->result() == rc::ok ? request(*queue_) : rc::queue_not_open;
  for (int reopened = 0; server_went_away(result) && reopened < most_reopenings; ++reopened) {
    if (reopened != 0) DosSleep(reopening_pause);
    result = open();
    if (result == rc::ok) result = request(*queue_);
  }
  return result;
}

Result Jobs::ensure_control_record() {
  ControlRecord control;
  const Result result = queue_->read(bytes_of(control_key), writable_bytes_of(control));
  if (result == rc::keyed_queue_empty)
    return logged(MessageType::tq_add, queue_->add(bytes_of(ControlRecord())));
  if (result != rc::no_such_key) return logged(MessageType::tq_read, result);
  self_.log(MessageType::start, rc::no_spool_control_record);
  return rc::no_spool_control_record;
}

Result Jobs::add(Job& job) {
  ControlRecord control;
  Result result = read_for_update(control_key, writable_bytes_of(control));
  if (result != rc::ok) return result == rc::no_such_job ? rc::no_spool_control_record : result;

  result = rc::key_exists;
  for (int tried = 0; tried < last_job_number && result == rc::key_exists; ++tried) {
    control.last_number = control.last_number % last_job_number + 1;
    job.number = job_number(control.last_number);
    job.open_file = job.status == JobStatus::open ? control.last_number.get() : 0;
    result = queue_->add(bytes_of(job));
  }
  if (result != rc::ok) {
    release();
    const bool full = result == rc::key_exists || result == rc::queue_full;
    return full ? rc::no_free_job_number : logged(MessageType::tq_add, result);
  }
  result = write(bytes_of(control));
  // Its requester will never learn the number.
  if (result != rc::ok) remove(job.number);
  return result;
}

Result Jobs::hold(JobNumber number, Job& job) { return read_for_update(number, writable_bytes_of(job)); }

Result Jobs::rewrite(Job& job, JobStatus status) {
  const JobStatus before = job.status;
  job.status = status;
  Result result = write(bytes_of(job));
  // The queue server died under the rewrite, which it may or may not have made. Unless another thread has
  // changed the job since, it is made again under a new hold.
  for (int again = 0; server_went_away(result) && again < most_reopenings; ++again) {
    Job stored;
    result = hold(job.number, stored);
    if (result != rc::ok) return result;
    if (std::ranges::equal(bytes_of(stored), bytes_of(job))) {
      release();
      return rc::ok;
    }
    if (stored.status != before) {
      release();
      return rc::element_held;
    }
    result = write(bytes_of(job));
  }
  return result;
}

Result Jobs::remove(const JobNumber& number) {
  // The record goes first: a file without one is harmless, and the reverse is a job that cannot print.
  int attempts = 0;
  const Result result = with_queue([&](OpenQueue& queue) {
    // Made again after the server died under it, which may have been after it removed the record.
    const bool again = attempts++ != 0;
    const Result removed = queue.remove(bytes_of(number));
    return removed == rc::no_such_key && again ? rc::ok : removed;
  });
  if (result == rc::ok) {
    SpoolFile(number).remove();
  } else {
    release();
  }
  return logged(MessageType::tq_delete, result);
}

void Jobs::release() { queue_->release(); }

Result Jobs::list_from(const JobNumber& first, std::size_t most, std::vector<Job>& jobs) {
  return list({}, first.raw(), most, jobs);
}

Result Jobs::list_of_printer(const RESNAME& printer, std::vector<Job>& jobs) {
  return list(by_printer, printer.raw(), last_job_number, jobs);
}

Result Jobs::list_with_status(JobStatus status, std::vector<Job>& jobs) {
  return list(by_status, as_text(bytes_of(status)), last_job_number, jobs);
}

Result Jobs::read_for_update(const JobNumber& number, ByteSpan record) {
  const auto read = [&](OpenQueue& queue) { return queue.read_for_update(bytes_of(number), record); };
  Result result = with_queue(read);
  for (int rereads = 0; result == rc::element_held && rereads < most_rereads; ++rereads) {
    DosSleep(reread_pause);
    result = with_queue(read);
  }
  return result == rc::no_such_key ? rc::no_such_job : logged(MessageType::tq_read, result);
}

Result Jobs::write(ByteView record) {
  const Result result = logged(MessageType::tq_write, queue_->write(record));
  if (result != rc::ok) release();
  return result;
}

Result Jobs::list(std::string_view index, std::string_view key, std::size_t most, std::vector<Job>& jobs) {
  const Result result = with_queue([&](OpenQueue& queue) {
    jobs.clear();
    std::string position(key);
    for (bool first = true; jobs.size() < most; first = false) {
      Job job;
      const Result read = queue.read_next(std::as_writable_bytes(std::span(position)), writable_bytes_of(job),
                                          first, {index});
      if (read != rc::ok) return read;
      if (job.number != control_key) jobs.push_back(job);
    }
    return rc::ok;
  });
  return result == rc::end_of_queue ? rc::ok : logged(MessageType::tq_getnext, result);
}

Result Jobs::logged(MessageType operation, Result result) const {
  if (result != rc::ok) self_.log(operation, result, {.destination = job_queue_name});
  return result;
}

}  // namespace qel::spool
