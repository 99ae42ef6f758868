// The gateway's start-up, its loop between records that come back and messages on its queue, and the core
// calls that it makes on behalf of a message.
#include <charconv>
#include <cstdio>

#include "coproc/qelmbxgw/gateway.h"
#include "coproc/task/binding.h"
#include "coproc/task/task_frame.h"
#include "platform/coprocessor/environment.h"
#include "platform/coprocessor/timers.h"
#include "qel/coproc/msg.h"
#include "qel/operation_code.h"

namespace qel::coproc {
namespace {

namespace env = platform::coprocessor;

// QELMBXGW_MAIN allows start_wait for the start message. request_wait is the base of the time-out
// that QELMBXGW_ADDRESS sets, and drain_wait is how long finish() waits for one more message
// before it takes the queue as drained.
constexpr Timeout start_wait = 60'000, request_wait = 60'000, drain_wait = 5'000;
constexpr std::uint16_t spare_size = 89 + sizeof(CommandHeader);
// How long the loop sleeps when no spare record could be had, in ticks.
constexpr std::uint16_t short_memory_wait = 2000;
constexpr std::uint16_t loop_posts = static_cast<std::uint16_t>(env::PostCode::answered) |
                                     static_cast<std::uint16_t>(env::PostCode::timer) |
                                     static_cast<std::uint16_t>(env::PostCode::queued);
// While it waits for memory: a queued message stays there and would end every wait at once.
constexpr std::uint16_t short_memory_posts =
    static_cast<std::uint16_t>(env::PostCode::answered) | static_cast<std::uint16_t>(env::PostCode::timer);
constexpr char mailbox_name[] = "HMV_MBX";
// What undoing a failed start-up takes back, step by step.
enum Undo : int { nothing = 0, mailbox_services = 1, mailbox = 2 };

}  // namespace

// block_ points at members of this same object, so a Gateway has to stay at one address while core
// calls use the block. Until QELMBXGW_ADDRESS moves the two pointers, the gateway is both caller
// and target.
Gateway::Gateway() {
  own_block_.name = own_text_.data();
  block_.caller = &own_block_;
  block_.target = &own_block_;
}

[[noreturn]] void Gateway::stop_task() {
  env_stop_task(task_);
  task_end_3d();
}

// Works on whatever caller and target block_ holds at the moment. After QELMBXGW_ADDRESS both
// pointers have to be set back to own_block_ first, or the stop and the purge would run with the
// names of the last request.
void Gateway::QELMBXGW_END_RES() {
  core_stop_res(&block_);
  core_purge_res(&block_);
}

// Inserts may be 0, 1 or 2, since there are two text buffers. One insert prints first in
// hexadecimal, two print both values as signed decimals: a first of 26 becomes "1a" when it stands
// alone, but "26" when second goes with it.
Result Gateway::QELMBXGW_LOG(Operation operation, std::uint16_t message, const char* destination,
                             const char* origin, LogClass log_class, std::uint16_t number, int inserts,
                             std::uint32_t first, std::uint32_t second) {
  // Twelve characters hold the longest possible text, "-2147483648", with its closing null.
  char texts[2][12] = {};
  LogRequest request{.operation = operation.code,
                     .message = message,
                     .log_class = log_class,
                     .resource = own_text_.data(),
                     .origin = origin,
                     .destination = destination,
                     .number = number};
  if (inserts == 1) {
    std::snprintf(texts[0], sizeof texts[0], "%x", first);
  } else if (inserts == 2) {
    std::snprintf(texts[0], sizeof texts[0], "%-d", static_cast<int>(first));
    std::snprintf(texts[1], sizeof texts[1], "%-d", static_cast<int>(second));
  }
  request.insert_count = static_cast<std::uint16_t>(inserts);
  for (int insert = 0; insert < inserts; ++insert) request.inserts[insert] = Insert::text(texts[insert]);
  return core_log(&request);
}

// Sets block_ up for a request that wants an answer. With a message, its type and sequence are
// taken over, so that a reply carries those of the message it belongs to; with null, both fields
// keep what an earlier use of the block left there.
void Gateway::QELMBXGW_ADDRESS(std::string_view sender, std::string_view target,
                               const MessageHeader* message) {
  sender_block_.set(sender);
  target_block_.set(target);
  block_.caller = &sender_block_;
  block_.target = &target_block_;
  block_.answer_wanted = 1;
  block_.timeout = static_cast<std::int32_t>(request_wait + extension_);
  block_.priority = lowest_priority_word;
  if (message) {
    block_.type = message->MSGTYPE.get();
    block_.sequence = message->sequence;
  }
}

// Sends the message back to its source under the gateway's own name and then frees it, so the
// caller must not touch it afterwards. The free comes last because the address, type and sequence
// are read from the message.
void Gateway::QELMBXGW_REJECT(MessageHeader* message, std::uint16_t reason) {
  QELMBXGW_ADDRESS(own_name_, significant(message->MSGSRC.view()), message);
  core_reject(&block_, &reason);
  free_message(message);
}

void Gateway::free_message(MessageHeader* message) {
  if (message) core_freemain(message);
}

// Does nothing unless the start data are there and ask for an acknowledgement. If sending it
// fails, the failure is logged and goes no further, as there is no result to hand it to the
// caller.
void Gateway::QELMBXGW_START_ACK(const MessageHeader& start, Result result) {
  const auto* data = start.body<StartData>();
  if (!data || data->ack_wanted == 0) return;
  QELMBXGW_ADDRESS(own_name_, significant(start.MSGSRC.view()), &start);
  const AckBlock ack{.result = result};
  if (const Result failure = core_start_ack(&block_, &ack)) {
    QELMBXGW_LOG(MessageType::start_ack, failure, start.MSGSRC.data(), own_text_.data(), LogClass::error,
                 failure, 0);
  }
}

// Walks the entries of one kind that belong to the gateway's own entry, each step continuing from
// the entry before. Entries without the automatic status are passed over. The first start request
// that fails is logged and ends the walk, so the entries behind it get no request from this call.
Result Gateway::QELMBXGW_START_SERVED(Kind kind) {
  DirectoryEntry* entry = nullptr;
  while (core_getnext_rd(&entry, entry, own_entry(), kind) == rc::ok && entry) {
    if (!entry->status.has(Status::automatic)) continue;
    const StartBlock nothing{};
    QELMBXGW_ADDRESS(own_name_, significant(entry->name.view()), nullptr);
    if (const Result failure = core_start_req(&block_, &nothing)) {
      QELMBXGW_LOG(MessageType::start, failure, entry->name.data(), handled_.sender.data(), LogClass::error,
                   failure, 0);
      return failure;
    }
  }
  return rc::ok;
}

// Fills the empty slots and gives up at the first shortage, to be called again later. The failed
// slot is set to null, because spare_available and the clean-up in QELMBXGW_MAIN take a non-null
// slot for owned memory.
void Gateway::refill_spares() {
  for (void*& spare : spares_) {
    if (spare) continue;
    if (core_getmain(MemoryKind::message, std::uint32_t{spare_size}, &spare) != rc::ok) {
      spare = nullptr;
      return;
    }
  }
}

bool Gateway::spare_available() const { return spares_[0] || spares_[1]; }

// A message that a wait has taken is handed out before the queue is asked again.
Result Gateway::QELMBXGW_TAKE_MSG(MessageHeader** message, Timeout wait) {
  DirectoryEntry* own = own_entry();
  // ahead_ is read and changed under the lock of the own entry, here as in wait_for_queue.
  core_req_sem(&own->lock, forever);
  Result result = rc::ok;
  if (ahead_) {
    *message = std::exchange(ahead_, nullptr);
  } else {
    result = core_delmsg(message, own, static_cast<const char*>(nullptr), wait);
    // Where the message was queued makes no difference to the callers, so the disk queue counts as
    // ok. A wait that a post ended brought no message and is reported as an empty queue.
    if (result == rc::from_disk_queue) result = rc::ok;
    if (result == rc::woken) result = rc::queue_empty;
  }
  core_rel_sem(&own->lock);
  return result;
}

// The loop's wait for a system message: in the core, on the own queue, which a post wakes.
bool Gateway::wait_for_queue(const std::function<bool()>& latched) {
  DirectoryEntry* own = own_entry();
  core_req_sem(&own->lock, forever);
  // A message in hand or a post already latched leaves nothing to wait for. Both are tested right
  // before the wait, which has no time limit and could otherwise sleep over work that is there.
  if (!ahead_ && !latched()) {
    MessageHeader* message = nullptr;
    const Result result = core_delmsg(&message, own, static_cast<const char*>(nullptr), forever);
    // The message is off the queue by now, so it is kept for the next QELMBXGW_TAKE_MSG; without
    // that it would be lost.
    if (result == rc::ok || result == rc::from_disk_queue) ahead_ = message;
    // Without its node the gateway has nothing left to serve.
    if (result == rc::core_not_running || result == rc::not_running) stop_task();
  }
  const bool queued = ahead_ != nullptr;
  core_rel_sem(&own->lock);
  return queued;
}

// Logs the failure, answers the start message through handled_ and takes back what start-up had
// done, latest step first. undo names the last step that succeeded, and the comparisons add up:
// mailbox closes and detaches, mailbox_services detaches, nothing does neither. The disable is
// done in all three cases.
[[noreturn]] void Gateway::end_after_failure(Result acknowledged, Result logged_message, std::uint16_t number,
                                             bool insert, int undo) {
  QELMBXGW_LOG(MessageType::start, logged_message, handled_.destination.data(), handled_.sender.data(),
               LogClass::error, number, insert ? 1 : 0, number);
  acknowledge(handled_, acknowledged);
  block_.caller = &own_block_;
  block_.target = &own_block_;
  QELMBXGW_END_RES();
  if (undo >= mailbox) env::close_mailbox(mailbox_handle_);
  if (undo >= mailbox_services) env::mailbox_task_service(env::MailboxTaskFunction::detach, task_, 0);
  env::mailbox_task_service(env::MailboxTaskFunction::disable, task_, 0);
  stop_task();
}

// Start-up goes from the environment to the core, the start message, the mailbox and the timer. A
// failure before the mailbox services are enabled ends the run without an acknowledgement; from
// there on end_after_failure sends one.
int Gateway::QELMBXGW_MAIN(int, char**) {
  if (const std::uint16_t failure = env_service_48(0)) return failure;
  TaskAddressBlock addresses;
  get_task_addresses(&addresses);
  task_ = addresses.header->task_number;
  env::mailbox_task_service(env::MailboxTaskFunction::set_up, task_, 4);

  if (bind_core_services(&block_) != rc::ok) stop_task();
  // The name comes back through own_block_, whose name pointer leads to own_text_, hence the size
  // of that text as the room.
  const WhoAmIBlock room{.name_size = sizeof(TerminatedName)};
  if (const Result failure = core_who_am_i(&block_, &room);
      failure || block_.type == MessageType::debug_mode) {
    // Debug mode comes with a good result, so the log needs a code of its own.
    const Result logged = failure ? failure : rc::unknown_caller;
    QELMBXGW_LOG(op::who_am_i, logged, own_text_.data(), own_text_.data(), LogClass::error, logged, 0);
    stop_task();
  }
  own_name_ = std::string(significant(own_text_.view()));
  own_text_ = TerminatedName::terminated(own_name_);
  if (own_entry()) env::use_coprocessor(own_entry()->coprocessor);

  MessageHeader* start = nullptr;
  if (const Result failure = QELMBXGW_TAKE_MSG(&start, start_wait)) {
    QELMBXGW_LOG(operation_code::take_message, failure, own_text_.data(), own_text_.data(), LogClass::error,
                 failure, 0);
    QELMBXGW_END_RES();
    stop_task();
  }
  // Keeps what the acknowledgement needs, since the start message is freed well before that is
  // sent.
  handled_ = {.type = start->MSGTYPE.get(),
              .sender = TerminatedName::terminated(significant(start->MSGSRC.view())),
              .destination = own_text_,
              .sequence = start->sequence,
              .ack_wanted = start->body<StartData>() && start->body<StartData>()->ack_wanted != 0};
  if (const Result failure = core_start_res(&block_)) {
    QELMBXGW_LOG(op::start_resource, failure, own_text_.data(), own_text_.data(), LogClass::error, failure,
                 0);
    QELMBXGW_END_RES();
    stop_task();
  }

  // The time-out extension, a decimal number after the start data.
  const ByteView data = start->data();
  // At least two characters must follow the start data. Blanks are skipped and digits are read up
  // to the first other character: "  250" gives 250 and so a request time-out of 60250. Without a
  // number extension_ stays as it was, because from_chars writes nothing on failure.
  if (data.size() >= sizeof(StartData) + 2) {
    const auto* text = reinterpret_cast<const char*>(data.data()) + sizeof(StartData);
    const char* end = reinterpret_cast<const char*>(data.data() + data.size());
    while (text < end && *text == ' ') ++text;
    std::from_chars(text, end, extension_);
  }
  free_message(start);

  if (const std::uint8_t failure = env::mailbox_task_service(env::MailboxTaskFunction::enable, task_, 1))
    end_after_failure(msg::partner_not_reached, msg::partner_not_reached, failure, true, nothing);
  if (const std::uint8_t failure = env::mailbox_task_service(env::MailboxTaskFunction::attach, task_, 0))
    end_after_failure(msg::mailbox_services_refused, msg::mailbox_services_refused, failure, false, nothing);
  // The two hooks let one sleep end on a post as well as on a system message: a post wakes the
  // readers of the own queue, and wait_for_queue does the sleeping there. They are set before the
  // mailbox opens and records can come.
  env::on_post([own = own_entry()] { wake_readers(*own); });
  env::on_queue_wait([this](const std::function<bool()>& latched) { return wait_for_queue(latched); });
  if (const std::uint8_t failure = env::open_mailbox(
          mailbox_name, [this](std::uint32_t record) { return MBX_ANSWER_CALLBACK(record); }, mailbox_handle_,
          mailbox_id_)) {
    end_after_failure(msg::partner_not_reached, msg::partner_not_reached, failure, true, mailbox_services);
  }
  // Takes the first timer that is granted: with 0 refused and 1 granted, timer_ is 1. If none is,
  // refusal holds the code of the last number tried, and that one is logged.
  std::uint8_t refusal = 0;
  for (unsigned number = 0; number < env::timer_count && !timer_; ++number) {
    refusal = env::allocate_timer(static_cast<std::uint8_t>(number));
    if (refusal == 0) timer_ = static_cast<std::uint8_t>(number);
  }
  if (!timer_) end_after_failure(msg::no_timer, msg::no_timer, refusal, false, mailbox);

  // Devices are started even when a line failed. The acknowledgement carries the lines' code if
  // there is one, otherwise the devices'.
  const Result lines = QELMBXGW_START_SERVED(Kind::line);
  const Result devices = QELMBXGW_START_SERVED(Kind::device);
  acknowledge(handled_, lines ? lines : devices);

  refill_spares();
  QELMBXGW_LOOP();
  for (void*& spare : spares_) {
    if (spare) core_freemain(std::exchange(spare, nullptr));
  }

  env::stop_timer(*timer_);
  env::release_timer(*timer_);
  env::close_mailbox(mailbox_handle_);
  mailbox_handle_ = 0xFFFF;
  // No callback comes any more: what the partners still hold goes now.
  while (!records_.empty()) {
    // QELMBXGW_CMD_FREE has to take the record out of records_, or this loop would not end. The
    // first entry is looked up afresh each time, as the one before is gone.
    CommandBody* record = records_.begin()->first;
    QELMBXGW_CMD_FREE(&record);
  }
  for (const auto& [message, count] : holders_) free_message(message);
  holders_.clear();
  env::mailbox_task_service(env::MailboxTaskFunction::detach, task_, 0);
  env::mailbox_task_service(env::MailboxTaskFunction::disable, task_, 0);
  block_.caller = &own_block_;
  block_.target = &own_block_;
  QELMBXGW_END_RES();
  stop_task();
}

// The refill before each record lets QELMBXGW_ANSWER start with as many spares as memory allows.
void Gateway::answer_waiting() {
  while (CommandBody* record = answered_.take()) {
    refill_spares();
    QELMBXGW_ANSWER(record);
  }
}

// Each round waits for a post, makes sure of a spare record, handles the records that came back
// and then empties the message queue. Without a spare it takes on no work and sleeps on the timer.
// It returns when the core is gone or a dispatched message completes the stop.
void Gateway::QELMBXGW_LOOP() {
  for (;;) {
    // Records that are already waiting must not be slept over, so the task posts itself and the
    // wait ends at once. While memory is short this is left out, since the loop would then spin
    // instead of waiting for the timer.
    if (!answered_.empty() && !timer_armed_) env::post_task(task_, env::PostCode::answered);
    env::wait_for_post(timer_armed_ ? short_memory_posts : loop_posts, env::no_time_limit);
    timer_armed_ = false;
    refill_spares();
    if (!spare_available()) {
      timer_armed_ = true;
      env::start_timer(*timer_, short_memory_wait, [this] { env::post_task(task_, env::PostCode::timer); });
      continue;
    }
    answer_waiting();
    for (;;) {
      MessageHeader* message = nullptr;
      const Result taken = QELMBXGW_TAKE_MSG(&message, no_wait);
      if (taken == rc::queue_empty) break;
      if (taken != rc::ok) {
        QELMBXGW_LOG(operation_code::take_message, taken, own_text_.data(), own_text_.data(), LogClass::error,
                     taken, 0);
        // Without the core there is no queue left to read. After another failure the queue is
        // simply asked again.
        if (taken == rc::core_not_running) return;
        continue;
      }
      if (QELMBXGW_DISPATCH(message) == stop_completed) return;
    }
  }
}

// Gives records still out one chance to come back, for 2000 / 5 = 400 ticks at most, then rejects
// messages until a take brings none within drain_wait. The acknowledgement of the cascade follows
// that, and the result is the one on which QELMBXGW_LOOP returns.
Result Gateway::finish() {
  env::wait_for_post(static_cast<std::uint16_t>(env::PostCode::answered), short_memory_wait / 5);
  refill_spares();
  answer_waiting();
  MessageHeader* message = nullptr;
  while (QELMBXGW_TAKE_MSG(&message, drain_wait) == rc::ok) {
    const std::uint16_t reason = reject_reason::stopping;
    QELMBXGW_ADDRESS(own_name_, significant(message->MSGSRC.view()), message);
    core_reject(&block_, &reason);
    free_message(message);
  }
  const Result code = std::exchange(accumulator_, rc::ok);
  acknowledge(cascade_, code);
  cascade_active_ = false;
  return stop_completed;
}

}  // namespace qel::coproc
