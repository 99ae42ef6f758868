// The request thread: alert requests and relayed records from the request queue, held records from the
// held-record queue.
#include <cstring>

#include "alerts/qelnmr00/alert_vector.h"
#include "alerts/qelnmr00/network_management.h"
#include "alerts/qelnmr00/received.h"
#include "alerts/tables/lookup.h"
#include "alerts/tables/messages.h"
#include "platform/messages/messages.h"
#include "qel/alerts/label.h"
#include "qel/disk_queue.h"
#include "qel/nls.h"
#include "qel/segments.h"
#include "qel/templates.h"

namespace qel::alerts {

namespace {

// Timeouts count milliseconds: a receive gives up after 15 seconds, a send after 240.
constexpr Timeout receive_wait = 15'000;
constexpr Timeout send_wait = 240'000;
constexpr std::uint16_t receive_priority = 20, requeue_priority = 10, relay_priority = 11;

}  // namespace

// The work of one request thread, from its start to its end. Each round chooses a queue, receives
// one message, serves it, deletes its disk-queue copy and decides whether to go on. While pending_
// is set, that copy is still to be deleted. A serving method that could place the message nowhere
// clears pending_, and the copy stays for a later try.
class RequestThread {
 public:
  explicit RequestThread(NetworkManagement& program)
      : program_(program),
        settings_(program.settings_),
        receive_(program.name(), settings_.held_queue.view(), receive_wait),
        lookup_(LookupSettings{
            .own_name = std::string(program.name()),
            .filter_table = settings_.filter_table.str(),
            .definition_table = settings_.definition_table.str(),
            .retry_limit = settings_.retry_limit,
            .retry_delay = settings_.retry_delay,
            .digits = settings_.digits,
            .pause = [this](Timeout pause) { return this->pause(pause); },
        }) {
    receive_.priority = receive_priority;
  }

  void run() {
    // Counts forwarding as working, so held records that are waiting get the first try.
    program_.forwarder_.begin();
    while (!program_.request_stop_) {
      delete_pending();
      const bool from_held = choose_queue();
      const RESNAME& queue = from_held ? settings_.held_queue : settings_.request_queue;
      // Set anew in each round, because answer_call() points the same block at the sender of the
      // last message.
      receive_.target_block.set(queue.view());
      receive_.target = &receive_.target_block;
      TemplateOptions conversion{.aligned = 1, .descriptors = 1};
      receive_.work_area = &conversion;
      // Keeps bytes of a longer, earlier message from standing behind a shorter one.
      buffer_.fill(std::byte{0});
      TerminatedName sender;
      ReceiveBlock receive{receive_buffer_size, buffer_.data(), &sender, ReceiveMode::cut, {}, 0};
      const Result received = QEL_RECEIVE(&receive_, &receive);
      // The options belong to this round, and the same call block may next carry a reject or a
      // reply, which must not find them.
      receive_.work_area = nullptr;
      if (received == rc::ok || received == rc::from_disk_queue || received == rc::buffer_too_small) {
        // Only a message from a disk queue leaves a copy to delete. Its record number is noted
        // together with the queue that it belongs to.
        pending_ = received == rc::from_disk_queue;
        pending_record_ = receive.disk_queue_record;
        pending_queue_ = queue;
        // A message cut to the buffer is a bad one, not a failed receive.
        const bool whole = received != rc::buffer_too_small;
        // The reported length is limited to the buffer, so the view cannot run past it when a
        // message was cut.
        ByteView data(buffer_.data(), std::min<std::size_t>(receive_.length, receive_buffer_size));
        // Everything else, whether from the held queue or of another type on the request queue, is
        // taken as a record.
        const bool request = !from_held && receive_.type == MessageType::data;
        if (whole && conversion.received_in_transfer_form != 0) data = decoded(data, request);
        sender_ = sender.str();
        if (request) {
          // An empty view fails the length check, so a cut message takes the same road as any
          // other bad one: a request is rejected, a record is dropped.
          serve_request(whole ? data : ByteView());
        } else {
          serve_record(whole ? data : ByteView(), from_held);
        }
      } else if (received != rc::timed_out && received != rc::woken && received != rc::queue_empty) {
        const std::string shown = queue.str();
        program_.log(operation::search_directory, msg::call_failed,
                     {.destination = shown, .number = received});
        std::scoped_lock lock(program_.thread_lock_);
        program_.fatal_receive_ = true;
        program_.request_stop_ = true;
      }
      if (!after_message()) return;
    }
    // Reached when the stop is asked for before the first round or between the end of a round and
    // the loop's test. In the other endings after_message() has already cleared thread_running_.
    delete_pending();
    std::scoped_lock lock(program_.thread_lock_);
    program_.thread_running_ = false;
  }

 private:
  // Waits for the given time during a table look-up and returns false if a stop is asked for. The
  // condition is tested before the first sleep, so a stop that is already set ends the wait at
  // once; the lock is free while it sleeps.
  bool pause(Timeout pause) {
    std::unique_lock lock(program_.thread_lock_);
    program_.stopping_.wait_for(lock, std::chrono::milliseconds(pause),
                                [&] { return program_.request_stop_.load(); });
    return !program_.request_stop_;
  }

  // Held records are taken while forwarding works, and otherwise every other time.
  bool choose_queue() {
    // A failed peek is logged and counts as nothing waiting, which leads to the request queue.
    Call peek = program_.call(settings_.held_queue.view());
    const Result waiting = QEL_PEEK(&peek);
    if (waiting != rc::ok && waiting != rc::message_waiting && waiting != rc::queue_empty) {
      const std::string shown = settings_.held_queue.str();
      program_.log(operation::peek_queue, msg::call_failed, {.destination = shown, .number = waiting});
    }
    // While forwarding fails and records wait, from_held_ goes true, false, true. The turns on the
    // request queue let new requests through, and when that queue is empty the wait there, up to
    // 15 seconds, spaces the tries of held records.
    from_held_ = waiting == rc::message_waiting && (program_.forwarder_.last_forward_good() || !from_held_);
    return from_held_;
  }

  void delete_pending() {
    if (!pending_) return;
    // Cleared before the call, so that a failed deletion is logged once and not tried again in the
    // next round.
    pending_ = false;
    Call call = program_.call(pending_queue_.view());
    const std::uint16_t record = pending_record_;
    if (const Result failure = QEL_DEL_DISKQ(&call, &record)) {
      const std::string shown = pending_queue_.str();
      program_.log(MessageType::disk_queue_delete, msg::call_failed,
                   {.destination = shown, .number = failure});
    }
  }

  // Whether there is more to do; otherwise the thread ends here, under the lock that starting one takes.
  bool after_message() {
    delete_pending();
    std::scoped_lock lock(program_.thread_lock_);
    if (!program_.request_stop_) {
      // The held queue counts as well, so a record that waits for the product keeps the thread
      // alive.
      for (const RESNAME* queue : {&settings_.request_queue, &settings_.held_queue}) {
        Call peek = program_.call(queue->view());
        if (QEL_PEEK(&peek) == rc::message_waiting) return true;
      }
    }
    program_.thread_running_ = false;
    // The main thread may be waiting on the program's own queue; waking it lets it learn of the
    // failed receive without sitting out that wait.
    if (program_.fatal_receive_) wake_readers(program_.entry());
    return false;
  }

  // A request keeps its fields aligned as the logger sends it; a record is a vector, which has words at odd
  // places and no padding.
  ByteView decoded(ByteView data, bool request) {
    TemplateOptions options{.aligned = request, .descriptors = 1};
    std::array<std::byte, receive_buffer_size> source;
    // The data must fit receive_buffer_size; run() sees to that when it makes the view.
    std::memcpy(source.data(), data.data(), data.size());
    // The result is a view into this member and holds until the next decoding. A failed decoding
    // gives an empty view, which is then treated as a bad message.
    decoded_.fill(std::byte{0});
    if (QEL_DECODE(&options, source.data(), decoded_.data(), receive_buffer_size) != rc::ok) return {};
    return ByteView(decoded_.data(), std::min<std::size_t>(options.produced, receive_buffer_size));
  }

  // An answer to the message just received goes by its sender's name and sequence.
  Call& answer_call() {
    receive_.target_block.set(sender_);
    receive_.target = &receive_.target_block;
    return receive_;
  }

  // Takes a request through filter, definition, vector and forwarding. Unreachable tables put the
  // request back for later, while any other failure of the look-up or of the building ends it.
  // When forwarding fails, the finished vector is relayed or held, and the request itself goes
  // back only if that fails too.
  void serve_request(ByteView data) {
    const std::optional<AlertRequest> request = accepted_request(data);
    if (!request) {
      const std::uint16_t reason = rc::not_served;
      QEL_REJECT(&answer_call(), &reason);
      return;
    }
    Result result = lookup_.nm_lookup_filter(*request);
    if (result == rc::ok) result = lookup_.nm_read_definition(*request);
    // Stands before the general test, which would drop a request that only has to wait for its
    // tables.
    if (result == msg::tables_unreachable) return requeue(*request);
    if (result != rc::ok) return;

    BuiltVector built = build_alert(vector_inputs(*request));
    if (built.result != rc::ok) return;
    const Result forwarded = program_.forwarder_.forward(built.bytes, destination(), network_name());
    if (forwarded == rc::ok) return;
    if (relay(built.bytes) != rc::ok) requeue(*request);
  }

  // Forwards a record that is already a finished vector, without a look-up. One that is not
  // accepted is dropped without an answer.
  void serve_record(ByteView data, bool from_held) {
    if (!accepted_record(data)) return;
    std::vector<std::uint8_t> record(reinterpret_cast<const std::uint8_t*>(data.data()),
                                     reinterpret_cast<const std::uint8_t*>(data.data()) + data.size());
    // Must follow the acceptance and precede forwarding: the product gets the record without its
    // check byte, and relay() puts one in again if the record travels on.
    prepare_record(std::as_writable_bytes(std::span(record)));
    const Result forwarded = program_.forwarder_.forward(record, destination(), network_name());
    // A record from the request queue is not held here. Its sender gets the result, and relay() on
    // that side takes anything but ok as a reason to hold the record itself.
    if (!from_held) {
      const ReplyBlock reply{forwarded, 0, nullptr};
      QEL_REPLY(&answer_call(), &reply);
    } else if (forwarded != rc::ok && relay(record) != rc::ok) {
      // Neither the product, a partner nor the held queue took the record, so the disk-queue copy
      // it came from is kept. After a successful relay the old copy is deleted, and that happens
      // only once the new one has been placed.
      pending_ = false;
    }
  }

  // Read for each forwarding, so that a change of the node's settings holds from the next alert on.
  static std::string network_name() {
    NetworkManagementSegment* segment = locate_segment<NetworkManagementSegment>();
    if (!segment) return {};
    // The name is copied under the segment's lock, so that a change made meanwhile cannot leave it
    // half old and half new.
    std::scoped_lock lock(segment->head.lock);
    return std::string(segment->network_name.raw());
  }

  Destination destination() const { return destination_for(program_.host_flag_, program_.workstation_flag_); }

  VectorInputs vector_inputs(const AlertRequest& request) {
    // A copy for the log function below, which outlives this local variable.
    const std::string queue = settings_.request_queue.str();
    return {
        .request = request,
        .definition = lookup_.definition(),
        .workstation_flag = program_.workstation_flag_,
        .product_name = settings_.product_name,
        .hierarchy_name = settings_.hierarchy_name,
        .alert_number_text = lookup_.alert_number_text(),
        .text = [](const std::vector<std::string>& inserts, std::size_t limit) -> std::optional<TextMessage> {
          // Without the country record there is no code page to give with the text, so no text is
          // returned either.
          CountryRecord country{};
          if (QEL_CTRY(&country) != rc::ok) return std::nullopt;
          // The pointers lead into the inserts, which must stay unchanged until the message has
          // been fetched.
          std::vector<const char*> pointers;
          for (const std::string& insert : inserts) pointers.push_back(insert.c_str());
          std::string text(limit, '\0');
          std::uint16_t length = 0;
          const Result fetched = DosGetMessage(pointers.data(), static_cast<std::uint16_t>(pointers.size()),
                                               text.data(), static_cast<std::uint16_t>(limit),
                                               label::text_message, message_file::labels, &length);
          // A message too long for the limit is still used, cut to what fits; any other failure
          // gives no text.
          if (fetched != rc::ok && fetched != dos_rc::message_too_long) return std::nullopt;
          text.resize(std::min<std::size_t>(length, limit));
          while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
          return TextMessage{country.pc_code_page, text};
        },
        .log =
            [this, number = lookup_.alert_number_text(), identifier = lookup_.definition().identifier, queue](
                std::uint16_t message, LogClass log_class) {
              program_.log(op::none, message,
                           {.log_class = log_class,
                            .destination = message == msg::vector_too_long ? std::string_view(queue) : "",
                            .inserts = {number, identifier}});
            },
    };
  }

  // To a partner node, or into the held-record queue.
  Result relay(std::vector<std::uint8_t>& record) {
    // Whoever takes the record next, a partner or this thread from its held queue, runs
    // accepted_record on it and would drop it without this byte.
    record[check_byte_offset] = record_check_byte(std::as_bytes(std::span(record)));
    // The second partner goes before the first. If neither is usable, the record goes straight to
    // the held queue.
    DirectoryEntry* partner = settings_.partners[1] ? settings_.partners[1] : settings_.partners[0];
    if (partner) {
      const RESNAME& name = settings_.partners[1] ? settings_.partner_names[1] : settings_.partner_names[0];
      Call call = program_.call(name.view(), send_wait);
      call.answer_wanted = 0;
      call.priority = relay_priority;
      const Template layout = relayed_record_template(record.size());
      TemplateOptions options = layout.options(true);
      call.work_area = &options;
      SendReceiveBlock exchange{static_cast<std::uint32_t>(record.size()), record.data(), 0, nullptr, 0};
      // Both must be good: the exchange itself and the partner's answer. A partner that was
      // reached but could not forward leaves the record to be held here.
      if (QEL_SNDREC(&call, &exchange) == rc::ok && exchange.answer_result == rc::ok) return rc::ok;
    }
    Call call = program_.call(settings_.held_queue.view(), send_wait);
    call.answer_wanted = 0;
    call.priority = relay_priority;
    const SendBlock send{static_cast<std::uint32_t>(record.size()), record.data()};
    if (const Result failure = QEL_SEND(&call, &send)) {
      const std::string shown = settings_.held_queue.str();
      program_.log(MessageType::data, msg::call_failed, {.destination = shown, .number = failure});
      return msg::call_failed;
    }
    return rc::ok;
  }

  // Tries the request again later; when even that fails, its disk-queue copy is kept.
  void requeue(const AlertRequest& request) {
    // The whole structure is sent, even if the request came shorter. Moment and check byte are
    // unchanged, so it passes accepted_request again and its look-up starts afresh.
    Call call = program_.call(settings_.request_queue.view(), send_wait);
    call.answer_wanted = 0;
    call.priority = requeue_priority;
    const SendBlock send{sizeof request, &request};
    if (const Result failure = QEL_SEND(&call, &send)) {
      const std::string shown = settings_.request_queue.str();
      program_.log(MessageType::data, msg::call_failed, {.destination = shown, .number = failure});
      pending_ = false;
    }
  }

  NetworkManagement& program_;
  // Must stay ahead of receive_ and lookup_: members are initialized in the order of their
  // declaration, and both read the settings.
  const Settings& settings_;
  Call receive_;
  AlertLookup lookup_;
  std::array<std::byte, receive_buffer_size> buffer_{};
  std::array<std::byte, receive_buffer_size> decoded_{};
  // Kept as a member because answer_call() needs the name after the receive block has been read.
  std::string sender_;
  bool from_held_ = true;
  bool pending_ = false;
  std::uint16_t pending_record_ = 0;
  RESNAME pending_queue_;
};

void NetworkManagement::run_request_thread() {
  {
    // The inner block destroys the thread object, with its references into the program, before the
    // event below lets a waiter go on and perhaps end the program.
    RequestThread thread(*this);
    thread.run();
  }
  // The last act: whoever waits for the thread's end may go on.
  thread_ended_.clear();
}

}  // namespace qel::alerts
