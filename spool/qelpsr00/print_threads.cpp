#include "spool/qelpsr00/print_threads.h"

#include "platform/processes/threads.h"
#include "qel/templates.h"

namespace qel::spool {
namespace {

constexpr std::size_t most_threads = 10;
constexpr std::uint16_t stack_size = 6144;

// A printer whose process died, or has not yet been started again, gets the job again from its start:
// once a second, for as long as the node takes to start an automatic program at the most.
constexpr int most_restarts = 30;
constexpr std::chrono::seconds restart_pause{1};

bool printer_went_away(Result result) { return result == rc::cancelled || result == rc::not_running; }

}  // namespace

PrintThread::~PrintThread() {
  if (thread_) _QEL_CLEANUPTHREAD(thread_);
}

Result PrintThread::start() {
  std::int16_t thread_id = 0;
  const ThreadEntry entry = [](void* self) { static_cast<PrintThread*>(self)->run(); };
  return START_THREAD(entry, stack_size, this, &thread_id, &thread_);
}

bool PrintThread::ended() const {
  const std::scoped_lock lock(mutex_);
  return ended_;
}

bool PrintThread::rescan() {
  const std::scoped_lock lock(mutex_);
  rescan_ = true;
  return !ended_;
}

void PrintThread::abandon(const JobNumber& job) {
  const std::scoped_lock lock(mutex_);
  abandoned_ = job;
  changed_.notify_all();
}

void PrintThread::ask_to_stop() {
  const std::scoped_lock lock(mutex_);
  stopping_ = true;
  changed_.notify_all();
}

bool PrintThread::stopping() const {
  const std::scoped_lock lock(mutex_);
  return stopping_;
}

bool PrintThread::abandoned(const Job& job) const {
  const std::scoped_lock lock(mutex_);
  return abandoned_ == job.number;
}

bool PrintThread::interrupted(const Job& job, std::chrono::seconds time) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, time, [&] { return stopping_ || abandoned_ == job.number; });
}

bool PrintThread::take_rescan(bool able) {
  const std::scoped_lock lock(mutex_);
  ended_ = !able || stopping_ || !std::exchange(rescan_, false);
  return !ended_;
}

void PrintThread::run() {
  Jobs jobs(self_);
  for (Result result = jobs.open(); take_rescan(result == rc::ok);) {
    std::vector<Job> found;
    result = jobs.list_of_printer(printer_, found);
    for (const Job& job : found) {
      if (job.status == JobStatus::ready && !stopping()) print_if_ready(jobs, job.number);
    }
  }
}

void PrintThread::print_if_ready(Jobs& jobs, const JobNumber& number) {
  Job job;
  if (jobs.hold(number, job) != rc::ok) return;
  if (job.status != JobStatus::ready || job.printer != printer_) return jobs.release();

  const SpoolFile file(number);
  PieceReader reader(file, job.largest_piece);
  if (!reader.is_open()) {
    self_.log(MessageType::spool, rc::file_open_failed,
              {.origin = job.requester.view(), .destination = job_queue_name, .inserts = {file.path()}});
    jobs.rewrite(job, JobStatus::in_error);
    return;
  }
  abandon({});
  if (jobs.rewrite(job, JobStatus::printing) != rc::ok) return;
  Result result = print(job, reader);
  for (int restarts = 0; printer_went_away(result) && restarts < most_restarts; ++restarts) {
    if (interrupted(job, restart_pause)) break;
    result = print(job, reader);
  }
  settle(jobs, job, result);
}

void PrintThread::settle(Jobs& jobs, const Job& printed, Result result) {
  Job job;
  const bool held = jobs.hold(printed.number, job) == rc::ok;
  // Tested under the hold: whoever abandoned the job has since decided what becomes of it.
  if (abandoned(printed)) return jobs.release();
  if (held && result == rc::ok) jobs.remove(job.number);
  if (result == rc::ok) return;

  const bool interrupted = result == rc::printing_interrupted;
  LogDetails details{.origin = printed.requester.view(), .destination = printer_.view()};
  if (interrupted) details.inserts = {printed.number.str()};
  if (result == msg::spool_file_unreadable) details.inserts = {SpoolFile(printed.number).path()};
  self_.log(interrupted ? MessageType::spool : MessageType::print, result, details);
  if (held) jobs.rewrite(job, interrupted ? JobStatus::ready : JobStatus::in_error);
}

Result PrintThread::print(const Job& job, PieceReader& reader) {
  std::vector<std::byte> piece;
  bool open_on_printer = false;
  Result result = reader.rewind();
  while (result == rc::ok && !reader.at_end()) {
    result = interrupted(job) ? rc::printing_interrupted : reader.read(piece);
    if (result != rc::ok || piece.empty()) break;
    open_on_printer = !reader.at_end();
    result = send(job, open_on_printer ? PrintState::more_follows : PrintState::last_piece, piece);

    for (unsigned failed = 0; result != rc::ok; ++failed) {
      // The printer has closed the job itself.
      if (!retry_.allow_another(failed)) return result;
      if (interrupted(job, retry_.period)) return rc::printing_interrupted;
      if (retry_.from_start && (reader.rewind() != rc::ok || reader.read(piece) != rc::ok)) {
        return msg::spool_file_unreadable;
      }
      open_on_printer = true;
      result = send(job, PrintState::repeated, piece);
    }
  }
  const Result closed = open_on_printer ? send(job, PrintState::last_piece, {}) : rc::ok;
  return result != rc::ok ? result : closed;
}

Result PrintThread::send(const Job& job, PrintState state, ByteView piece) const {
  Call call = self_.call(printer_.view());
  TemplateOptions described{
      .received_in_transfer_form = data_carry_descriptors, .aligned = 1, .descriptors = 1};
  if (job.form == DataForm::described && !piece.empty()) call.work_area = &described;
  const PrintBlock block{state, static_cast<std::uint32_t>(piece.size()), piece.data()};
  return QEL_PRINT(&call, &block);
}

void PrintThreads::wake(const RESNAME& printer, std::string_view origin) {
  for (PrintThread& thread : threads_) {
    if (thread.printer() == printer && thread.rescan()) return;
  }
  threads_.remove_if([](const PrintThread& thread) { return thread.ended(); });
  Result result = rc::no_free_print_thread;
  if (threads_.size() < most_threads) {
    result = threads_.emplace_back(self_, printer, retry_).start();
    if (result != rc::ok) threads_.pop_back();
  }
  if (result != rc::ok)
    self_.log(MessageType::spool, result, {.origin = origin, .destination = printer.view()});
}

void PrintThreads::abandon(const Job& job) {
  if (job.status != JobStatus::printing) return;
  for (PrintThread& thread : threads_) {
    if (thread.printer() == job.printer) thread.abandon(job.number);
  }
}

void PrintThreads::stop() {
  for (PrintThread& thread : threads_) thread.ask_to_stop();
  threads_.clear();
}

}  // namespace qel::spool
