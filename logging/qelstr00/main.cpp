// QELSTR00, the system trace resource: records, prints or passes on the core's trace requests. It runs only
// while there are some.
#include <algorithm>

#include "logging/qelstr00/forwarded_request.h"
#include "logging/qelstr00/trace_files.h"
#include "logging/trace_file/trace_text.h"
#include "qel/exceptions.h"
#include "qel/logging/msg.h"
#include "qel/printing.h"
#include "qel/time.h"

namespace qel::logging {
namespace {

constexpr Timeout print_wait = 180'000;

// Whether the node is the notification's subject or one of those that it lists as affected.
bool concerns(const ExceptionRecord& notification, ByteView data, const NodeName& node) {
  if (name_at(notification.subject) == node.view()) return true;
  const char* list = notification.involved;
  if (!list) return false;
  return is_listed(node, std::string_view(list, strnlen(list, as_text(data).data() + data.size() - list)));
}

class Tracer : public Server {
 public:
  Tracer() : Server(system_name::tracer, no_wait) {}

 private:
  Result on_start(const Start&) override {
    options_ = locate_segment<TraceSegment>();
    sender_ = name();
    files_.emplace(*this, *options_,
                   [this](Operation operation, Result message, std::vector<LogInsert> inserts) {
                     complain(operation, message, std::move(inserts));
                   });
    const Result result = files_->open();
    return records_here() ? rc::ok : result;
  }

  bool on_idle() override {
    files_->close();
    return true;
  }
  void on_busy_again() override { files_->open(); }
  void drain(Message) override {}
  Result on_stop() override {
    files_->close();
    return rc::ok;
  }

  void serve(Message message) override {
    sender_ = message->MSGSRC;
    if (message->MSGTYPE == MessageType::notification) return note(*message);
    if (suspended()) return;
    const bool forwarded = message->MSGTYPE == MessageType::data;
    if (const Result failure = forwarded ? stdt_in(message) : rc::ok)
      return complain(MessageType::trace, failure);
    if (message->MSGTYPE != MessageType::trace) return;

    const auto* request = message->body<TraceRequestData>();
    ByteView traced = request ? message->data().subspan(sizeof *request) : ByteView();
    if (request) traced = traced.first(std::min<std::size_t>(request->length, traced.size()));
    const auto* header = record_in<MessageHeader>(traced);
    if (!header) return complain(MessageType::trace, rc::bad_argument);
    if (resource_part(header->MSGSRC) == resource_part(name())) return;
    if (records_here()) {
      record(*message, *request, traced);
    } else if (!forwarded || message->origin_node != this_node()) {
      // One that has come back to its own node would go round for ever.
      pass_on(*message);
    }
  }

  bool records_here() const {
    const NodeName destination = options_->destination;
    return destination.blank() || destination == this_node_alias || destination == this_node();
  }

  // Choosing another destination ends the suspension.
  bool suspended() const {
    return !records_here() && options_->suspended_destination == options_->destination;
  }

  void note(MessageHeader& message) {
    const ByteSpan data = message.data();
    if (QEL_UNPACK_NOTIFY(data.data(), data.size()) != rc::ok) return;
    const auto& notification = *message.body<ExceptionRecord>();
    const NodeName destination = options_->destination;
    const bool gone = notification.event == ExceptionEvent::failed;
    if (notification.exception_class != ExceptionClass::node ||
        (!gone && notification.event != ExceptionEvent::back) || destination.blank() ||
        !concerns(notification, data, destination)) {
      return;
    }
    options_->suspended_destination = gone ? destination : NodeName();
    log(message.MSGTYPE, gone ? msg::tracing_suspended : msg::tracing_resumed,
        {.log_class = LogClass::information,
         .origin = message.MSGSRC.view(),
         .inserts = {std::string(name_at(notification.subject).substr(0, destination.size()))},
         .central_copy = false});
  }

  void record(const MessageHeader& message, const TraceRequestData& request, ByteView traced) {
    const MessageHeader& traced_header = *record_in<MessageHeader>(traced);
    const ByteView captured =
        traced.first(std::min(traced.size(), longest_trace_record - sizeof(TraceRecordHeader)));
    TimeRecord now;
    QEL_FTIME(&now);
    const TraceRecordHeader header{.seconds = now.seconds,
                                   .milliseconds = now.milliseconds,
                                   .sender = traced_header.MSGSRC,
                                   .destination = traced_header.MSGDST,
                                   .tracing_node = message.origin_node,
                                   .traced_at = request.name,
                                   .point = request.point,
                                   .result = traced_header.MSGRC,
                                   .reason = traced_header.MSGREASON,
                                   .type = traced_header.MSGTYPE,
                                   .captured_length = captured.size()};
    if (options_->head.flags.has(TraceFlag::printing)) print(header, captured);
    if (options_->head.flags.has(TraceFlag::recording)) {
      files_->add(std::string(as_text(bytes_of(header))).append(as_text(captured)));
    }
  }

  void print(const TraceRecordHeader& header, ByteView captured) const {
    const std::size_t length =
        std::clamp<std::size_t>(options_->print_length, sizeof header, sizeof header + captured.size());
    const TracePrinter printer(*this, TracePrinter::Form::running_trace);
    const std::pair<PrintState, std::string> pieces[] = {
        {PrintState::more_follows, printer.banner(options_->files[options_->current_file != 0].view(),
                                                  locate_segment<NodeSegment>()->directory.view())},
        {PrintState::last_piece, printer.record(header, captured.first(length - sizeof header))}};
    const RESNAME target = options_->printer;
    for (const auto& [state, text] : pieces) {
      Call block = call(target.view(), print_wait);
      block.answer_wanted = 0;
      const PrintBlock piece{state, text.size(), text.data()};
      if (const Result failure = QEL_PRINT(&block, &piece)) {
        return log(MessageType::print, failure, {.destination = target.view(), .central_copy = false});
      }
    }
  }

  void pass_on(const MessageHeader& request) const {
    Call block = call(make_name(resource_part(name()), options_->destination.view()).view());
    if (const Result failure = send_forwarded(block, stdt_out(request))) {
      log(MessageType::data, failure,
          {.origin = sender_.view(),
           .destination = block.target_block.view(),
           .number = block.reason,
           .central_copy = false});
    }
  }

  void complain(Operation operation, Result message, std::vector<LogInsert> inserts = {}) const {
    log(operation, message, {.origin = sender_.view(), .inserts = std::move(inserts), .central_copy = false});
  }

  TraceSegment* options_ = nullptr;
  std::optional<TraceFiles> files_;
  RESNAME sender_;  // of the request in hand
};

}  // namespace
}  // namespace qel::logging

int main(int argc, char** argv) { return qel::logging::Tracer().run(argc, argv); }
