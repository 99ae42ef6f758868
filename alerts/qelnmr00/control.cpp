// The program's own queue and the life of the request thread.
#include "alerts/qelnmr00/network_management.h"
#include "alerts/tables/messages.h"
#include "platform/processes/threads.h"
#include "qel/disk_queue.h"

namespace qel::alerts {
namespace {

constexpr std::uint16_t thread_stack = 35'000;

}  // namespace

bool NetworkManagement::work_waiting() {
  for (const RESNAME* queue : {&settings_.held_queue, &settings_.request_queue}) {
    Call peek = call(queue->view());
    if (QEL_PEEK(&peek) == rc::message_waiting) return true;
  }
  return false;
}

void NetworkManagement::on_started() {
  if (node_ending_) return end();
  std::unique_lock lock(thread_lock_);
  if (work_waiting()) start_request_thread(lock);
}

// A further start may choose more destinations; with nothing to do the program then tries to end at once.
Result NetworkManagement::on_start_again(const Start& start) {
  take_destination_words(start);
  std::unique_lock lock(thread_lock_);
  if (thread_running_) return rc::ok;
  if (work_waiting()) {
    start_request_thread(lock);
  } else {
    try_end_at_once_ = true;
  }
  return rc::ok;
}

Timeout NetworkManagement::wait_time() const {
  // Started with nothing to do, it ends at once.
  return try_end_at_once_ ? no_wait : idle_time;
}

bool NetworkManagement::on_idle() {
  try_end_at_once_ = false;
  std::scoped_lock lock(thread_lock_);
  return !thread_running_;
}

void NetworkManagement::on_woken() {
  std::scoped_lock lock(thread_lock_);
  if (fatal_receive_) end(msg::call_failed);
}

void NetworkManagement::serve(Message message) {
  try_end_at_once_ = false;
  switch (message->MSGTYPE.get()) {
    case MessageType::data:
    case MessageType::request:
      if (const Result failure = pass_on(std::move(message), true)) end(failure);
      return;
    default:
      return dismiss(std::move(message));
  }
}

// What waits behind a stop goes to the request queue too, where the next start finds it. No request thread
// is started for it: the stop is not to wait for its work.
void NetworkManagement::drain(Message message) {
  const MessageType type = message->MSGTYPE.get();
  if (type == MessageType::data || type == MessageType::request) {
    pass_on(std::move(message), false);
  } else {
    dismiss(std::move(message));
  }
}

// A refusal is dropped and anything else refused. A data message keeps its disk-queue copy until the request
// thread has served it; these are done with here, so their copy would only come again at the next start.
void NetworkManagement::dismiss(Message message) {
  if (message->MSGFLAGS.has(MessageFlag::from_disk_queue)) {
    Call call = this->call(name());
    const std::uint16_t record = message->disk_queue_record;
    if (const Result failure = QEL_DEL_DISKQ(&call, &record)) {
      log(MessageType::disk_queue_delete, msg::call_failed, {.number = failure});
    }
  }
  if (message->MSGTYPE != MessageType::refusal) refuse(std::move(message), rc::not_served);
}

Result NetworkManagement::pass_on(Message message, bool start_thread) {
  DirectoryEntry& queue = *settings_.request_entry;
  message->MSGDSTCB = &queue;
  message->MSGDST = queue.name;
  if (const Result failure = QEL_ADDMSG(message.get(), &queue)) {
    const std::string shown = settings_.request_queue.str();
    log(MessageType::data, msg::call_failed, {.destination = shown, .number = failure});
    return msg::call_failed;
  }
  (void)message.release();
  if (!start_thread) return rc::ok;
  // The thread decides under this lock, after its last look at the queues, whether it ends.
  std::unique_lock lock(thread_lock_);
  if (!thread_running_) start_request_thread(lock);
  return rc::ok;
}

void NetworkManagement::request_thread_entry(void* program) {
  static_cast<NetworkManagement*>(program)->run_request_thread();
}

void NetworkManagement::start_request_thread(std::unique_lock<std::mutex>& held) {
  (void)held;
  // A thread that ended by itself is joined first.
  if (thread_handle_) {
    thread_ended_.wait();
    _QEL_CLEANUPTHREAD(thread_handle_);
    thread_handle_ = nullptr;
  }
  thread_ended_.set();
  request_stop_ = false;
  thread_running_ = true;
  std::int16_t thread_id = 0;
  if (START_THREAD(request_thread_entry, thread_stack, this, &thread_id, &thread_handle_) != rc::ok) {
    thread_running_ = false;
    thread_handle_ = nullptr;
    thread_ended_.clear();
    log(op::none, msg::thread_not_started, {.inserts = {logging::insert::network_settings}});
    end(msg::thread_not_started);
  }
}

void NetworkManagement::stop_request_thread() {
  {
    std::scoped_lock lock(thread_lock_);
    request_stop_ = true;
    stopping_.notify_all();
  }
  // A receive that waits is woken, and the thread then sees the stop.
  for (DirectoryEntry* queue : {settings_.request_entry, settings_.held_entry}) {
    if (queue) wake_readers(*queue);
  }
  if (!thread_handle_) return;
  thread_ended_.wait();
  _QEL_CLEANUPTHREAD(thread_handle_);
  thread_handle_ = nullptr;
  std::scoped_lock lock(thread_lock_);
  thread_running_ = false;
}

Result NetworkManagement::on_stop() {
  stop_request_thread();
  return rc::ok;
}

}  // namespace qel::alerts
