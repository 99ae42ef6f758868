// QELBLR00, the base logger: turns the node's log entries into records of the base-logger file.
#include <cstdio>
#include <utility>

#include "logging/log_file/log_file.h"
#include "logging/qelblr00/alert_forwarding.h"
#include "logging/qelblr00/outlets.h"
#include "logging/qelblr00/record_builder.h"
#include "platform/messages/messages.h"
#include "qel/logging/insert.h"
#include "qel/templates.h"
#include "runtime/kernel/node_state.h"
#include "runtime/system/supervision.h"

namespace qel::logging {
namespace {

// Each entry is decoded, read, built into a record, printed, written, copied to other loggers and,
// if it is an ordinary one, forwarded as an alert. Ready-made records skip the building and are
// written and printed. A failed write ends the logger, while a failing printer or remote logger is
// merely reported.
class BaseLogger : public Server {
 public:
  BaseLogger() : Server(system_name::logger) {}

 private:
  Result on_start(const Start&) override {
    const LoggerSegment& settings = *locate_segment<LoggerSegment>();
    if (settings.log_file.blank()) return logging::msg::log_slots_not_written;
    // An existing file keeps its own number of slots, so this setting counts only when the file is
    // made.
    if (const Result failure = file_.open(log_file_path(), settings.slots)) return failure;
    // Started again on a running node, it gets neither the hand-over nor the news of the node's start.
    if (kernel::node_state().phase != kernel::NodePhase::starting) {
      names_valid_ = true;
      outlets_.node_has_started();
    }
    return find_text_files(text_files_);
  }

  void serve(Message message) override {
    switch (message->MSGTYPE) {
      case MessageType::log_entry:
      case MessageType::identified_log_entry:
      case MessageType::base_log:
        return serve_entry(std::move(message));
      case MessageType::log_record:
        return serve_record(std::move(message));
      case MessageType::logger_handover:
        return hand_over(std::move(message));
      default:
        refuse(std::move(message), rc::not_served);
    }
  }

  bool may_stop(Message& command) override {
    const RESNAME& sender = command->MSGSRC;
    // Only the resource part is compared for the supervisor, so its node does not matter. Other
    // senders get a refusal and the logger runs on.
    if (is_stop_resource(sender) || resource_part(sender) == resource_part(system_name::supervisor))
      return true;
    acknowledge(std::move(command), rc::stop_not_allowed);
    return false;
  }

  // Messages handed over for draining are recorded like others, not thrown away.
  void drain(Message message) override { serve(std::move(message)); }
  Result on_stop() override { return file_.close() ? rc::ok : rc::file_close_failed; }

  static Result decode(Message& message) {
    TemplateOptions options{.aligned = 1, .descriptors = 1};
    // Data that are not in transfer form are already usable and stay as they are.
    return message->in_transfer_form() ? to_internal_form(message, options) : rc::ok;
  }

  void serve_entry(Message message) {
    Entry entry;
    Result result = decode(message);
    if (result == rc::ok) result = read_entry(*this, *message, text_files_, entry);
    if (result == rc::ok) result = record_entry(entry);
    // Forwarding comes after recording because it needs the texts of the inserts and the corrected
    // class, which the entry has only then. The logger's own entries are not forwarded.
    if (result == rc::ok && entry.type == MessageType::log_entry && !is_own(message->MSGSRC)) {
      forward_as_alert(*this, entry);
    }
    // Only a failed base-log request is answered. It goes back without its data, with the reason
    // in MSGRC; release() gives up ownership, so the message must not be touched afterwards.
    if (result != rc::ok && message->MSGTYPE == MessageType::base_log) {
      message->drop_data();
      message->MSGRC = result;
      message->MSGREASON = 0;
      QEL_CMD_RESP(message.release());
    }
  }

  Result record_entry(Entry& entry) {
    const bool ordinary = entry.type == MessageType::log_entry,
               base_log = entry.type == MessageType::base_log;
    // An ordinary entry tells of the node's start by its message, a base-log request by its
    // operation.
    if ((ordinary && entry.message == system::msg::node_started) ||
        (base_log && entry.operation == system::msg::node_started)) {
      outlets_.node_has_started();
    }
    LogRecord record;
    if (const Result failure = build_record(*this, entry, record)) return failure;
    const NodeSegment& node = *locate_segment<NodeSegment>();
    // Until the node's names are final, the record takes those kept in the header of the log file.
    // Identified entries take the current names at once.
    const bool current_names = names_valid_ || entry.type == MessageType::identified_log_entry;
    record.top_node = (current_names ? node.top_node : file_.header().top_node).view();
    record.node = (current_names ? node.name : file_.header().node).view();

    const Reporter tell(*this, entry.type, entry.origin);
    const bool from_elsewhere = !is_own(entry.origin);
    // Printing comes before the class is corrected, so an entry with an unknown class such as X is
    // not printed, though it is written as E.
    if (from_elsewhere || (ordinary && is_own(entry.resource))) outlets_.print(record, tell);
    // Information admits E, W and I, so this catches every other class but N, which is left alone
    // and then not written.
    if (!admits(letter_of(LogClass::information), entry.log_class) && entry.log_class != nothing_admitted) {
      if (base_log) tell(report::base_log_trouble, insert::bad_class, LogClass::warning);
      record.log_class = entry.log_class = letter_of(LogClass::error);
    }
    if (admits(locate_segment<LoggerSegment>()->log_level, record.log_class)) {
      if (const Result failure = write(record)) return give_up(failure, base_log ? &tell : nullptr);
    }
    // Independent of the log level: an entry too minor for this log is still copied. A failed
    // write returns above and prevents the copy.
    if (from_elsewhere) outlets_.copy(record, entry.central_copy, tell);
    return rc::ok;
  }

  // The log is no place to say that the log cannot be written, so the node's console hears of it.
  Result give_up(Result failure, const Reporter* tell) {
    if (tell) (*tell)(report::base_log_trouble, "f16_log_to_disk()", LogClass::error, failure);
    std::fprintf(stderr, "%s: %s\n", entry().name.str().c_str(), platform::result_text(failure).c_str());
    // The failure also goes back to record_entry's caller, so that a base-log request is still
    // answered.
    end(failure);
    return failure;
  }

  void serve_record(Message message) {
    const LogRecord* record = decode(message) == rc::ok ? message->body<LogRecord>() : nullptr;
    if (!record) return;
    // The log level is not asked here, and the record is not copied on, so two loggers that name
    // each other do not send it back and forth.
    write(*record);
    outlets_.print(*record, Reporter(*this, MessageType::log_record, record->origin));
  }

  Result write(const LogRecord& record) {
    const NodeSegment& node = *locate_segment<NodeSegment>();
    return file_.append(record, node.top_node, node.name);
  }

  // The node holds the logger back until the names in its information block are final.
  void hand_over(Message message) {
    Event& held_back = entry().live<ProgramRecord>()->queue.handover;
    // Set before the message goes back, so that the node's release cannot come too early and be
    // lost.
    held_back.set();
    std::swap(message->MSGSRC, message->MSGDST);
    std::swap(message->MSGSRCCB, message->MSGDSTCB);
    // With no message delivered nobody would release the logger, so it does not wait, and the
    // names stay marked as not final.
    if (deliver(message) != rc::ok) return held_back.clear();
    held_back.wait();
    names_valid_ = true;
  }

  bool is_own(const RESNAME& other) const { return same_name(other.view(), name()); }

  LogWriter file_;
  TextFiles text_files_;
  Outlets outlets_{*this};
  // Set after the hand-over, or at the start if the node is already running.
  bool names_valid_ = false;
};

}  // namespace
}  // namespace qel::logging

int main(int argc, char** argv) { return qel::logging::BaseLogger().run(argc, argv); }
