/*
 * Runs one printer from the first try of its device to the purge of its control block. The thread
 * made by start loops in run: it takes a request from the printer's queue, decodes it, writes it
 * to the device and acknowledges it. An open device_ is what marks a job as open, and whether a
 * job ends by its last piece, a timeout, a failure or a stop, it ends in drop_job. A stop reaches
 * the thread through stopping_, which is set before the queue's readers are woken.
 */
#include "spool/qelpsr01/printer.h"

#include <cerrno>

#include "platform/files/paths.h"
#include "platform/processes/threads.h"
#include "qel/disk_queue.h"
#include "spool/common/start_numbers.h"

namespace qel::spool {
namespace {

constexpr std::uint16_t stack_size = 6144;
constexpr Timeout failure_pause = 15'000;
constexpr unsigned logged_failures = 4;

// Shared by the main thread and the printer threads, and not reset by a take that works, so four
// failures use up the log entries for all of them.
std::atomic<unsigned> failed_takes = 0;

std::string path_of_device(std::string_view name) {
  return "\\DEV\\" + std::string(platform::equal_ignoring_case(name, "PRN") ? "LPT1" : name);
}

// Has to follow the failed call directly, before another call can change errno.
Outcome system_failure(Result result) { return {result, static_cast<Result>(errno)}; }

// Adds a carriage return only where a line feed lacks one: "a\nb\r\nc" becomes "a\r\nb\r\nc".
std::string with_carriage_returns(std::string_view text) {
  std::string completed;
  for (const char character : text) {
    if (character == '\n' && !completed.ends_with('\r')) completed += '\r';
    completed += character;
  }
  return completed;
}

}  // namespace

void outlive_failed_take(const Resource& owner, Result failure, DirectoryEntry& queue,
                         const std::atomic<bool>* ended) {
  if (failed_takes++ < logged_failures) owner.log(op::none, failure, {.origin = owner.name()});
  const Deadline deadline(failure_pause);
  const Locked lock(queue.lock);
  // A wake-up alone does not shorten the pause; the loop waits on until the deadline unless
  // `ended` is set.
  while (!(ended && *ended) && queue.lock.wait(deadline)) {
  }
}

Printer::Printer(const Resource& owner, DirectoryEntry& entry, const OutputSettings& settings)
    : owner_(owner),
      entry_(entry),
      record_(*entry.live<PrinterRecord>()),
      settings_(settings),
      device_path_(path_of_device(record_.device.view())) {}

Printer::~Printer() {
  if (thread_) {
    ask_to_stop();
    _QEL_CLEANUPTHREAD(thread_);
  }
  // Last, because the thread uses the entry and its record until it has ended.
  QEL_PURGE_CB(&entry_);
}

Outcome Printer::start() {
  // The device is closed again at once; print opens it anew for each job.
  if (!platform::File::open_device(device_path_)) return system_failure(rc::device_unusable);
  // Before the thread exists, because the thread clears the mark when it ends, and setting it
  // later could undo that.
  mark_started(true);
  std::int16_t thread_id = 0;
  const ThreadEntry entry = [](void* self) { static_cast<Printer*>(self)->run(); };
  return {START_THREAD(entry, stack_size, this, &thread_id, &thread_)};
}

void Printer::ask_to_stop() {
  stopping_ = true;
  wake_readers(entry_);
}

bool Printer::shares_device_with(const Printer& other) const {
  return platform::equal_ignoring_case(device_path_, other.device_path_);
}

void Printer::run() {
  while (!stopping_) {
    Taken taken = next_request();
    if (taken.message) {
      // Read now, because serve takes the message away. The stored request is deleted only after
      // it has been served, so it is still on disk if the program ends in between.
      const std::uint16_t stored = taken.message->disk_queue_record;
      serve(std::move(taken.message));
      if (taken.result == rc::from_disk_queue) QEL_DQ_DELETE(stored);
    } else if (taken.result == rc::timed_out) {
      // Logged first, as finish_job clears job_owner_.
      log(MessageType::print, rc::print_job_timed_out, job_owner_);
      finish_job();
    } else if (taken.result == rc::core_not_running) {
      // No request will ever come.
      stopping_ = true;
    } else if (taken.result != rc::woken) {
      finish_job();
      outlive_failed_take(owner_, taken.result, entry_, &stopping_);
    }
  }
  finish_job();
  mark_started(false);
  while (Message request = take_from(entry_, no_wait).message) refuse(std::move(request), rc::stopping);
}

Taken Printer::next_request() {
  const Locked lock(entry_.lock);
  // Tested again under the queue's lock, since a stop may have come after the test in run.
  if (stopping_) return {rc::woken};
  // The owner's name keeps the requests of other senders in the queue while a job is open; it is
  // blank when none is. Only an open job limits the wait.
  return take_from(entry_, device_ ? settings_.job_timeout : forever, job_owner_.view());
}

void Printer::serve(Message request) {
  if (request->MSGTYPE != MessageType::print) {
    refuse(std::move(request), rc::not_served);
    return;
  }
  PrintData data;
  std::vector<std::byte> text;
  Outcome outcome{find_print_data(*request, sizeof(PrintState), data)};
  if (outcome.result == rc::ok) outcome.result = decode(data, text);
  if (outcome.result == rc::ok) {
    outcome = print(*request->body<Field<PrintState>>(), text, *request);
  } else {
    // The request never reaches print, so an open job stays open and the failure does not count
    // towards the limit.
    log(MessageType::print, outcome.result, request->MSGSRC);
  }
  acknowledge(std::move(request), outcome.result, outcome.reason);
}

Outcome Printer::print(PrintState state, ByteView text, const MessageHeader& request) {
  const bool closes = state == PrintState::whole_job || state == PrintState::last_piece;
  if (!closes && state != PrintState::more_follows && state != PrintState::repeated)
    return {rc::unknown_command};
  // This refusal and the one above come before the device is touched, so an open job can go on
  // afterwards.
  if (state == PrintState::whole_job && device_) return {rc::print_job_open};

  if (!device_) device_ = platform::File::open_device(device_path_);
  Outcome outcome = device_ ? write(text) : system_failure(rc::device_not_opened);
  job_owner_ = request.MSGSRC;
  if (outcome.result == rc::ok && closes) outcome = finish_job();
  if (outcome.result != rc::ok) {
    drop_job();
    // A failed repeat drops the job like any other failure but does not count towards the limit.
    if (state != PrintState::repeated) count_error(request);
  }
  return outcome;
}

Outcome Printer::write(ByteView text) {
  // Each piece is completed by itself, so a piece that ends in \r and a next one that starts with
  // \n give \r\r\n on the device.
  const bool written = device_.write(text_bytes(with_carriage_returns(as_text(text))));
  return written ? Outcome{} : system_failure(rc::device_write_failed);
}

Outcome Printer::finish_job() {
  if (!device_) return {};
  Outcome outcome = settings_.line_end_after_job ? write(text_bytes("\n")) : Outcome{};
  // The spool resource deletes a job that has been printed. Only a plain file has anything to sync.
  if (outcome.result == rc::ok && !device_.sync() && errno != EINVAL && errno != EROFS) {
    outcome = system_failure(rc::device_write_failed);
  }
  // Only a job that was finished ends a row of errors; a single piece that was written does not.
  if (outcome.result == rc::ok) errors_ = 0;
  drop_job();
  return outcome;
}

void Printer::drop_job() {
  device_ = {};
  job_owner_ = {};
}

void Printer::count_error(const MessageHeader& request) {
  // With a limit of 5, four failures return here and the fifth stops the printer.
  if (settings_.most_errors == StartNumbers::unlimited || ++errors_ < settings_.most_errors) return;
  stopping_ = true;
  // The thread cannot destroy its own Printer. It leaves its loop because of stopping_, and this
  // request has the main thread remove the Printer.
  if (const Result failure = owner_.request_stop(entry_.name.view()))
    log(MessageType::stop, failure, request.MSGSRC);
  log(MessageType::print, rc::printer_gave_up, request.MSGSRC);
}

void Printer::mark_started(bool started) {
  const Locked lock(entry_.lock);
  entry_.status.set(Status::started, started);
  record_.status.set(Status::started, started);
}

void Printer::log(Operation operation, std::uint16_t message, const RESNAME& origin) const {
  owner_.log(operation, message, {.origin = origin.view(), .destination = entry_.name.view()});
}

}  // namespace qel::spool
