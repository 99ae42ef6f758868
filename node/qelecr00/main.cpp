// QELECR00, the exception resource: turns reports of failures into notifications, on this node and on all
// that a broadcast reaches.
#include "node/qelecr00/exception.h"
#include "node/qelecr00/registrations.h"
#include "platform/processes/threads.h"
#include "qel/common.h"
#include "qel/disk_queue.h"
#include "qel/exceptions/msg.h"
#include "qel/resource.h"

namespace qel::exceptions {
namespace {

constexpr std::string_view all_exception_resources = "QELECR00.NET";
constexpr std::string_view report_task_prefix = "QELCBT";
constexpr std::string_view data_only_router = "QELICR00";
// PPTY is taken from 0 to 4 and PDLT from -31 to 31, both ends included.
constexpr std::int32_t highest_priority_class = 4, largest_priority_delta = 31;

// A receiver that is absent or on its way out is nothing to log.
bool is_worth_logging(Result result) {
  return result != rc::ok && result != rc::service_not_bound && !rc::undelivered.contains(result);
}

// A request made on this node is broadcast and then told to the local receivers, while a copy that
// comes in from another node is only told here and never broadcast again, so a report cannot
// circulate. Directory notices keep the list of receivers current in between.
class ExceptionResource : public Server {
 public:
  ExceptionResource() : Server(system_name::exceptions) {}

 private:
  Result on_start(const Start& start) override {
    const StartParameters parameters(start.text);
    if (parameters.result() != rc::ok) {
      // Parameters that cannot be read are logged but do not fail the start; the defaults then
      // hold.
      log(MessageType::start, parameters.result());
    } else {
      take_parameters(parameters);
    }
    registrations_.read_directory();
    return rc::ok;
  }

  void take_parameters(const StartParameters& parameters) {
    // Yields a value only when the keyword was given and lies within its bounds, and logs only
    // what it yields. PPTY=5 is above 4, so it counts as not given and leaves no start remark.
    const auto given = [&](const char* keyword, std::int32_t least,
                           std::int32_t most) -> std::optional<std::int32_t> {
      const std::int32_t value = parameters.number(keyword, 0);
      if (parameters.status(keyword) != rc::ok || value < least || value > most) return std::nullopt;
      StartRemark::taken(keyword, value).log(*this);
      return value;
    };
    const auto priority_class = given("PPTY", 0, highest_priority_class);
    const auto delta = given("PDLT", -largest_priority_delta, largest_priority_delta);
    // One of the two is enough for the call; the one that is missing goes in as 0.
    if (priority_class || delta) DosSetPrty(priority_class.value_or(0), delta.value_or(0));
    notification_priority_ =
        given("NPTY", lowest_priority_word, highest_priority_word).value_or(notification_priority_);
    notification_wait_ = given("NTO", INT32_MIN, INT32_MAX).value_or(notification_wait_);
  }

  void serve(Message message) override {
    // Copied before decode and dispatch get the message, so the log entry at the end does not
    // depend on what they do with it.
    const RESNAME sender = message->MSGSRC, destination = message->MSGDST;
    Operation operation = message->MSGTYPE;
    Result result = rc::ok;
    // Such a message is not dispatched. Its record is deleted from the disk queue, and a failure
    // is logged under that operation instead of the message's own type.
    if (message->MSGFLAGS.has(MessageFlag::from_disk_queue)) {
      operation = MessageType::disk_queue_delete;
      result = QEL_DQ_DELETE(message->disk_queue_record);
    } else if (result = decode(message); result == rc::ok) {
      result = dispatch(*message);
    }

    // What is not served goes back to its sender as a refusal and is not logged here; other
    // failures are logged and the sender is not told.
    if (result == rc::not_served) {
      refuse(std::move(message), result);
    } else if (result != rc::ok) {
      log(operation, result, {.origin = sender.view(), .destination = destination.view()});
    }
  }

  static Result decode(Message& message) {
    if (message->MSGARCH == own_representation || message->data().empty()) return rc::ok;
    if (message->form.has(FormFlag::transfer) && !message->form.has(FormFlag::descriptors))
      return msg::descriptors_missing;
    return decode_described(message);
  }

  Result dispatch(MessageHeader& message) {
    const bool request = message.MSGTYPE == MessageType::data;
    if (!request && message.MSGTYPE != MessageType::broadcast_copy) return rc::not_served;
    // Data no longer than a tag report nothing and are accepted without effect.
    if (message.data().size() == sizeof ExceptionRequest::tag) return rc::ok;
    // This resource's own broadcast may come back to it. Serving it would tell the local receivers
    // a second time, since serve_request has told them already.
    if (!request) return message.MSGSRC == name() ? rc::ok : serve_record(message);
    return has_signature(message, DirectoryNotice::signature) ? serve_notice(message)
                                                              : serve_request(message);
  }

  Result serve_request(const MessageHeader& message) {
    // read_request relies on the fixed part being there, so data that are too short have to be
    // turned away here.
    if (!has_signature(message, ExceptionRequest::signature) || !message.body<ExceptionRequest>())
      return rc::not_served;
    Exception exception;
    if (const Result failure = exception.read_request(message.data())) return failure;
    // Must come before notify, which puts this node's aliases into the exception. Other nodes look
    // up their own when the copy reaches serve_record.
    broadcast(exception, message.priority);
    return notify(exception, Origin::this_node);
  }

  Result serve_record(MessageHeader& message) {
    if (!has_signature(message, ExceptionRecord::signature) || !message.body<ExceptionRecord>())
      return rc::not_served;
    Exception exception;
    if (const Result failure = exception.read_record(message.data())) return failure;
    return exception.is_about_this_node() ? rc::ok : notify(exception, Origin::other_node);
  }

  Result serve_notice(const MessageHeader& message) {
    const auto* notice = message.body<DirectoryNotice>();
    if (!notice) return rc::not_served;
    const std::string_view sender = resource_part(message.MSGSRC);
    // Stays null for a sender or event that does not count here; the notice is then accepted
    // without changing the registrations.
    DirectoryEntry* entry = nullptr;
    if (sender == resource_part(system_name::control_blocks) || sender == data_only_router) {
      entry = noticed_entry(message);
    } else if (sender.starts_with(report_task_prefix) && notice->event == DirectoryEvent::updated) {
      if (const Result failure = QEL_SRCH_RD(notice->name.data(), Search::named, &entry)) return failure;
    }
    if (entry) registrations_.follow(notice->event, *entry, notice->status);
    return rc::ok;
  }

  void broadcast(const Exception& exception, std::uint16_t priority) const {
    const std::string flat = flat_form(exception.record());
    const Template layout = exception.flat_template();
    TemplateOptions options = layout.options(true);
    options.aligned = 1;
    Call block = call(all_exception_resources, no_wait);
    block.priority = priority;
    block.work_area = &options;
    // The block and the send block only point at the options and the flat text, so these locals
    // have to live until the call returns.
    const SendBlock send{static_cast<std::uint32_t>(flat.size()), flat.data()};
    checked(QEL_BCAST(&block, &send), all_exception_resources);
  }

  Result notify(Exception& exception, Origin origin) const {
    exception.find_aliases(origin);
    // Taken after find_aliases, because a record is valid only as long as its exception is
    // unchanged.
    const ExceptionRecord record = exception.record();
    Result result = rc::ok;
    for (const RESNAME& receiver : registrations_.interested_in(exception.interest())) {
      Call block = call(receiver.view(), notification_wait_);
      block.priority = notification_priority_;
      result = checked(QEL_NOTIFY(&block, &record), receiver.view());
    }
    return result;
  }

  // Turns results that are not worth logging into rc::ok, so a receiver that has gone does not
  // make notify fail.
  Result checked(Result result, std::string_view receiver) const {
    if (!is_worth_logging(result)) return rc::ok;
    log(MessageType::notification, result, {.destination = receiver});
    return result;
  }

  Registrations registrations_;
  std::uint16_t notification_priority_ = 19;
  Timeout notification_wait_ = 5000;
};

}  // namespace
}  // namespace qel::exceptions

int main(int argc, char** argv) { return qel::exceptions::ExceptionResource().run(argc, argv); }
