/*
 * Runs the life of a server program, from opening its resource to the final acknowledgement. run()
 * opens the resource, lets start() answer the start command, and then takes messages until ending_
 * is set or an idle resource is purged. dispatch() sorts what arrives into bare requests, starts
 * and stops for this resource, and everything else, which goes to serve(). A stop command is kept
 * in stop_command_ while the queue is drained and the resource purged, so its sender hears last.
 */
#include "qel/resource.h"
#include "qel/templates.h"
#include "runtime/kernel/bare_requests.h"
#include "runtime/services/life_cycle.h"

namespace qel {

Start read_start(const MessageHeader& message) {
  const auto* data = message.body<StartData>();
  // Without start data the result holds the sender alone, and the other members keep their
  // defaults.
  if (!data) return {.sender = message.MSGSRC};
  const ByteView text = message.data().subspan(sizeof *data);
  Start start{data->cause, data->reason, message.MSGSRC, std::string(as_text(text))};
  // Text that is not in transfer form is used as it came.
  if (text.empty() || !message.form.has(FormFlag::transfer)) return start;

  // In a block of its own, at whose end the codec stops.
  Message decoded = new_message(MessageType::start, "", "", text);
  TemplateOptions options{.aligned = 1, .descriptors = 1};
  // Transfer text without descriptors is not decoded at all. A block that could not be allocated
  // gives rc::no_memory, and otherwise the codec's own result counts. After a failure the text is
  // emptied, so that on_start() does not see undecoded bytes and can learn the cause from
  // text_result.
  start.text_result = !message.form.has(FormFlag::descriptors) ? rc::no_descriptors
                      : decoded                                ? to_internal_form(decoded, options)
                                                               : rc::no_memory;
  start.text = start.text_result == rc::ok ? as_text(decoded->data()) : "";
  return start;
}

StartRemark StartRemark::taken(std::string_view keyword, std::int64_t value) {
  return {rc::parameter_taken, LogClass::information, {std::string(keyword), std::to_string(value)}};
}

StartRemark StartRemark::refused(std::string_view keyword) {
  return {rc::parameter_refused, LogClass::error, {std::string(keyword)}};
}

void StartRemark::log(const Resource& self, std::string_view origin) const {
  self.log(MessageType::start, message, {.log_class = log_class, .origin = origin, .inserts = inserts});
}

const ProcessEndedData* process_end_notice(const MessageHeader& message) noexcept {
  // The supervisor is the process that made core memory. MSGSRC is whatever the sender wrote.
  const bool from_supervisor = message.MSGTYPE == MessageType::process_ended && !message.from_other_node() &&
                               sending_process(&message) == platform::host_process;
  return from_supervisor ? message.body<ProcessEndedData>() : nullptr;
}

int exit_code_of(Result failure) {
  constexpr int kept = 0xFF;
  // An exit status keeps the low eight bits. A failure of 0x0200 would therefore look like success
  // and becomes 1, while 0x0203 is returned as it is and seen as 3.
  return failure == rc::ok ? 0 : (failure & kept) != 0 ? failure : 1;
}

int Server::run(int argc, char** argv) {
  const auto ended_by = [this](Result failure) { return failure == rc::ok ? 0 : exit_code(failure); };
  const std::string_view shell_name = argc > 1 ? argv[1] : default_name_.view();
  // open() makes this call too. Making it here first lets on_not_opened() be told whether the node
  // or the resource was the trouble.
  const Result node = QEL_INIT(nullptr);
  if (const Result failure = node != rc::ok ? node : open_as_launched(shell_name)) {
    on_not_opened(shell_name, failure, node == rc::ok);
    return ended_by(failure);
  }
  if (const Result failure = start()) return ended_by(failure);
  on_started();

  while (!ending_) {
    Taken taken = take(wait_time());
    if (taken.message) {
      dispatch(std::move(taken));
    } else if (taken.result == rc::woken) {
      on_woken();
    } else if (taken.result != rc::timed_out && taken.result != rc::queue_empty) {
      // A node that is gone ends the server whatever outlives() says; other failures end it only
      // if outlives() declines them.
      if (taken.result == rc::core_not_running || !outlives(taken.result)) end(taken.result);
    } else if (on_idle() && !ending_) {
      // A successful purge has already given up the resource, so this way out skips mark_stopped()
      // and purge(). Otherwise the server stays up, and on_busy_again() follows on_idle().
      if (purge_if_idle()) return ended_by(on_stop());
      on_busy_again();
    }
  }

  // After stop() this is a repetition, but when something else set ending_ it is the first time.
  mark_stopped();
  const Result stopped = on_stop();
  // Purged first, so that whoever sees the acknowledgement can start the program again.
  purge();
  acknowledge(std::move(stop_command_), stopped);
  // A failure stored in ending_ wins over the result of on_stop().
  return ended_by(*ending_ != rc::ok ? *ending_ : stopped);
}

// Gets a start command, lets on_start() judge it and answers it. A program that the node did not
// launch gets a command made by configured_start(), so on_start() sees a start on both paths.
Result Server::start() {
  // The node puts the start first on the queue before it launches the program.
  Message command =
      launched_by_node() ? take(no_wait).message : services::configured_start(entry(), name(), {});
  if (!command) return rc::no_memory;
  const Start start = read_start(*command);
  const Result result = on_start(start);
  // The start is answered with the value set in start_acknowledgement_, yet the server runs on. It
  // is not marked as started, and further starts are not arranged to be answered.
  if (result == rc::ok && start_acknowledgement_ != rc::ok) {
    acknowledge(std::move(command), start_acknowledgement_);
    return rc::ok;
  }
  if (result == rc::ok) {
    mark_started();
    services::answer_further_starts(entry());
  } else {
    if (logs_failed_start())
      log(MessageType::start, result, {.origin = start.sender.view(), .number = result});
    // Purged before the answer goes out, as at the end of run(), so that whoever reads the refusal
    // can try again.
    purge();
  }
  acknowledge(std::move(command), result);
  return result;
}

void Server::dispatch(Taken taken) {
  Message& message = taken.message;
  // Bare requests have no message header to read beyond the class, so they must be sorted out
  // first. release() passes the block to serve_bare_request(), which has to hand it back.
  if (message->message_class() != MessageClass::system) return serve_bare_request(message.release());
  const bool own = message->MSGDST == name();
  if (own && message->MSGTYPE == MessageType::start) {
    const Result result = on_start_again(read_start(*message));
    acknowledge(std::move(message), result);
  } else if (own && message->MSGTYPE == MessageType::stop) {
    if (may_stop(message)) stop(std::move(message));
  } else {
    serve(std::move(message));
  }
}

void Server::stop(Message command) {
  stop_command_ = std::move(command);
  mark_stopped();
  // Only what is queued now: a busy sender must not keep the program from ending.
  for (std::uint32_t left = entry().state->queue_length; left > 0 && !ending_; --left) {
    Message message = take(no_wait).message;
    // The queue may hold less than was counted, for instance when drain() took messages itself.
    if (!message) break;
    if (message->message_class() != MessageClass::system) {
      serve_bare_request(message.release());
    } else if (message->MSGTYPE == MessageType::stop && message->MSGDST == name()) {
      // Further stops are answered at once, while the first waits in stop_command_ until after the
      // purge. Starts are turned away with rc::stopping.
      acknowledge(std::move(message));
    } else if (message->MSGTYPE == MessageType::start && message->MSGDST == name()) {
      acknowledge(std::move(message), rc::stopping);
    } else {
      drain(std::move(message));
    }
  }
  // If ending_ was set while draining, its result is kept.
  if (!ending_) end();
}

void Server::on_not_opened(std::string_view name, Result failure, bool node_running) {
  if (node_running) log_as(name, op::initialize_resource, failure);
}

// The default for servers that take no such requests: the requester wakes up with
// rc::no_file_server or rc::cancelled instead of sleeping on.
void Server::serve_bare_request(void* request) { kernel::abandon_bare_request(request); }

}  // namespace qel
