#include "logging/listing/listing_server.h"

#include <cstdlib>
#include <utility>

#include "platform/processes/threads.h"
#include "qel/logging/msg.h"

namespace qel::logging {
namespace {

constexpr std::uint16_t stack_size = 8192;
constexpr Timeout closing_wait = 3'000, retry_pause = 500;

// What the thread sends to its own program when it is done.
struct EndNotice {
  U32 marker = UINT32_MAX;
  Far<void> stack;
};

}  // namespace

int ListingServer::run_to_end(int argc, char** argv) {
  const int exit_code = run(argc, argv);
  if (stack_) std::_Exit(exit_code);
  return exit_code;
}

Result ListingServer::start_listing(const ListingOrder& order, Job job) {
  line_.push_back({order, std::move(job)});
  return stack_ ? rc::ok : start_first();
}

Result ListingServer::start_first() {
  running_ = &line_.front();
  busy_.set();
  std::int16_t thread = 0;
  const Result result = START_THREAD(PrintTask, stack_size, this, &thread, &stack_);
  if (result == rc::ok) return result;
  log(request_type_, result, {.central_copy = false});
  stack_ = nullptr;
  line_.pop_front();
  return result;
}

void ListingServer::PrintTask(void* server) {
  ListingServer& self = *static_cast<ListingServer*>(server);
  {
    Listing listing(self, self.running_->order, self.cancelled_);
    self.running_->job(listing);
  }
  // Without the notice no later listing would start.
  const EndNotice notice{.stack = self.stack_};
  while (self.send(self.name(), bytes_of(notice)) == rc::no_memory && !self.cancelled_) DosSleep(retry_pause);
  self.busy_.clear();
}

bool ListingServer::is_end_notice(const MessageHeader& message) const {
  const auto* notice = message.MSGTYPE == MessageType::data ? message.body<EndNotice>() : nullptr;
  return notice && stack_ && message.MSGSRC == name() && notice->marker == EndNotice().marker &&
         notice->stack.value() == Far<void>(stack_).value();
}

void ListingServer::FreeStack() {
  _QEL_CLEANUPTHREAD(stack_);
  stack_ = nullptr;
}

void ListingServer::serve(Message message) {
  if (message->MSGTYPE == request_type_) {
    serve_request(std::move(message));
  } else if (is_end_notice(*message)) {
    FreeStack();
    line_.pop_front();
    while (!line_.empty() && start_first() != rc::ok) {
    }
  } else if (message->MSGTYPE == MessageType::data) {
    log(MessageType::trace_utility, msg::unexpected_message,
        {.origin = message->MSGSRC.view(), .destination = message->MSGDST.view(), .central_copy = false});
  } else {
    refuse(std::move(message), rc::not_served);
  }
}

void ListingServer::drain(Message message) {
  if (is_end_notice(*message)) return;
  const bool request = message->MSGTYPE == request_type_;
  // The base-logger utility gives this reason whatever the message.
  const bool stopping = request || request_type_ == MessageType::log_utility;
  refuse(std::move(message), stopping ? rc::stopping : rc::not_served);
}

Result ListingServer::on_stop() {
  cancelled_ = true;
  if (stack_ && busy_.wait(closing_wait)) FreeStack();
  return rc::ok;
}

void ListingServer::answer_request(Message request, Result result, const Template* transfer_layout) {
  if (transfer_layout) {
    TemplateOptions options = transfer_layout->options();
    if (const Result failure = to_transfer_form(request, options)) {
      acknowledge(std::move(request), failure);
      return;
    }
  }
  answer(std::move(request), result);
}

}  // namespace qel::logging
