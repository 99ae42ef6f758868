/*
 * Serves alerts: serve hands an alert message to AHR_PROCESS, which parses it, reads its
 * definition, has the text built from a message file, and then forwards, prints or queues the text
 * and passes on the inserts as the definition's flags say. on_start only keeps the queue names;
 * AHR_OPEN has to succeed before an alert is processed, as it opens the definition queue and
 * supplies node_directory_ for the message file's path. Failures go to the log through report. A
 * definition read that fails may leave its result in ending_after_queue_, which wait_time and
 * on_idle turn into the end of the handler.
 */
#include "alerts/qelahr00/alert_handler.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "alerts/qelahr00/wrappers.h"
#include "alerts/tables/messages.h"
#include "distribution/support/request_blocks.h"
#include "platform/messages/messages.h"
#include "qel/alerts/msg.h"
#include "qel/common.h"
#include "qel/directory.h"
#include "qel/printing.h"
#include "qel/segments.h"
#include "qel/templates.h"
#include "runtime/kernel/directory.h"

namespace qel::alerts {
namespace {

using namespace distribution;

// In milliseconds, as idle_time is: the handler hardly waits for a printer, and AHR_PRINT
// therefore does not count a timeout as a failure.
constexpr Timeout print_wait = 5;
constexpr std::size_t name_field = 18;
// In TST1234E the component is TST, the number 1234 and the severity E, at index 7.
constexpr std::size_t component_length = 3, severity_place = 7;

// Cuts one fixed-width name out of the start text. A text that ends before `at` gives an empty
// name, and a last field shorter than 18 characters is taken as far as it goes.
std::string field_text(std::string_view text, std::size_t at) {
  if (text.size() <= at) return {};
  std::string name(text.substr(at, std::min(name_field, text.size() - at)));
  return std::string(significant(name));
}

// The name as the core hands it out, after an alias; the name itself when the directory has none.
std::string resolved(std::string_view name) {
  DirectoryEntry* entry = nullptr;
  if (QEL_SRCH_RD(TerminatedName::terminated(name).data(), Search::own, &entry) != rc::ok || !entry) {
    return std::string(name);
  }
  // The search above finds an alias as an entry of its own, so one step is followed here to
  // compare the names behind it.
  entry = kernel::follow_alias(entry, kernel::one_alias);
  return entry ? entry->name.str() : std::string(name);
}

}  // namespace

bool serves_on_after(Result read_failure) {
  // A missing key is not in this list: an alert without a definition lets the handler finish its
  // queue and then end.
  constexpr Result passing[] = {
      rc::stop_not_allowed, rc::not_taking_messages, rc::wrong_kind,  rc::partner_not_started,
      rc::stopping,         rc::unknown_destination, rc::not_running, rc::queue_not_open,
      rc::queue_user_gone};
  return std::ranges::find(passing, read_failure) != std::end(passing);
}

// The names are copied into RESNAME variables that live until CLM_LOG returns, as the call gets
// bare pointers to them. The strings behind `inserts` must likewise outlive the call.
void AlertHandler::report(Operation operation, Result result, std::uint16_t reason, std::string_view origin,
                          std::string_view target, std::span<const Insert> inserts) const {
  const RESNAME own = name(), sender = origin, third = target;
  constexpr std::uint16_t central_copy = 1;
  CLM_LOG(operation.code, result, LogClass::error, own.data(), sender.data(), third.data(), 0, central_copy,
          reason, static_cast<std::uint16_t>(inserts.size()), inserts.empty() ? nullptr : inserts.data());
}

// Opens nothing yet; on_started does that, where a failure can end the handler. The text holds the
// text queue's name in characters 0 to 17 and the definition queue's from 18 on.
Result AlertHandler::on_start(const Start& start) {
  waits_for_ever_ = start.cause != StartCause::on_demand;
  origin_ = start.sender;
  texts_.name = field_text(start.text, 0);
  definitions_.name = field_text(start.text, name_field);
  return rc::ok;
}

void AlertHandler::on_started() {
  if (const Result failure = AHR_OPEN()) end(failure);
}

// The definition queue and the node's segment are required: without either the result is a
// failure, and the callers end the handler. The text queue is optional: its failure is logged and
// kept in texts_result_, and the handler still prints and forwards. Called at the start and again
// after an idle close, it writes new handles each time.
Result AlertHandler::AHR_OPEN() {
  Call call(name(), definitions_.name);
  Result result = CLM_TQ_OPEN(&call, &call.target_block, &definitions_.handle, 0);
  definitions_.open = result == rc::ok;
  if (result == rc::ok) {
    const NodeSegment* node = locate_segment<NodeSegment>();
    if (node) {
      node_directory_ = node->directory.str();
    } else {
      result = logging::msg::no_settings;
    }
  }
  if (result == rc::ok) {
    Call texts(name(), texts_.name);
    texts_result_ = CLM_TQ_OPEN(&texts, &texts.target_block, &texts_.handle, 0);
    texts_.open = texts_result_ == rc::ok;
    if (!texts_.open) report(operation::open_queue, texts_result_, texts.reason, origin_.view(), texts_.name);
    return rc::ok;
  }
  report(operation::open_queue, result, call.reason, origin_.view(), definitions_.name);
  return result;
}

Result AlertHandler::close(OpenQueue& queue) {
  if (!queue.open) return rc::ok;
  // Cleared before the call, so that a close that fails is not tried again by a later close of the
  // same queue.
  queue.open = false;
  Call call(name(), queue.name);
  const Result result = CLM_TQ_CLOSE(&call, &call.target_block, queue.handle);
  if (result != rc::ok) report(operation::close_queue, result, call.reason, origin_.view(), queue.name);
  return result;
}

void AlertHandler::close_both() {
  close(definitions_);
  close(texts_);
}

// The callable has to read queue.handle each time it runs, since the reopening stores a new handle
// there. When the reopening fails, the caller gets the first result, queue_not_open, which
// serves_on_after lets pass, so the next alert tries once more.
template <class QueueCall>
Result AlertHandler::on_queue(OpenQueue& queue, QueueCall call) {
  const Result result = call();
  if (result != rc::queue_not_open) return result;
  Call open(name(), queue.name);
  if (CLM_TQ_OPEN(&open, &open.target_block, &queue.handle, 0) != rc::ok) return result;
  return call();
}

// A pending end comes before both modes: with no wait, on_idle is reached as soon as nothing is
// queued, even in a handler that otherwise waits for ever.
Timeout AlertHandler::wait_time() const {
  if (ending_after_queue_) return no_wait;
  return waits_for_ever_ ? forever : idle_time;
}

// True is returned only for a handler started on demand, after its queues are closed;
// on_busy_again has to undo that if an alert still comes. A pending end uses the stored failure as
// its result.
bool AlertHandler::on_idle() {
  if (ending_after_queue_) {
    end(*ending_after_queue_);
    return false;
  }
  if (waits_for_ever_) return false;
  close_both();
  return true;
}

void AlertHandler::on_busy_again() {
  if (const Result failure = AHR_OPEN()) end(failure);
}

// Both queues are closed whatever the first close gives. Only the definition queue's result is
// returned; a failure on the text queue is just logged by close.
Result AlertHandler::on_stop() {
  const Result closed = close(definitions_);
  close(texts_);
  return closed;
}

void AlertHandler::serve(Message message) {
  // Set before the type is looked at, so that later entries about the queues name this sender even
  // when the message is no alert and is dropped.
  origin_ = message->MSGSRC;
  if (message->MSGTYPE == MessageType::alert) AHR_PROCESS(*message);
}

void AlertHandler::drain(Message message) { serve(std::move(message)); }

// Tries two keys: TST1234 with a blank severity, then TST alone. `read` refers to `key` and the
// handle by reference, so the second try uses the shortened key and either try can use a reopened
// handle. Only the last result is logged: a miss on the first key is normal. A failure other than
// a miss skips the second key.
Result AlertHandler::read_definition(const AlertIdentifier& identifier, AlertHandlerDefinition& definition) {
  AlertIdentifier key = identifier;
  Call call(name(), definitions_.name);
  const auto read = [&] {
    return CLM_TQ_READ(&call, &call.target_block, definitions_.handle, sizeof definition, &definition, 0,
                       sizeof key, key.data(), 0);
  };
  Result result = on_queue(definitions_, read);
  if (result == rc::no_such_key || result == rc::keyed_queue_empty) {
    key = std::string(identifier.raw().substr(0, component_length));
    result = on_queue(definitions_, read);
  }
  if (result != rc::ok)
    report(operation::read_record, result, call.reason, origin_.view(), definitions_.name);
  return result;
}

void AlertHandler::AHR_PROCESS(const MessageHeader& header) {
  const std::string origin = header.MSGSRC.str();
  std::optional<ReceivedAlert> alert = read_alert(header.data());
  if (!alert) {
    const Insert inserts[] = {Insert::text(origin.c_str())};
    return report(MessageType::alert, msg::alert_too_short, static_cast<std::uint16_t>(header.data().size()),
                  origin, name(), inserts);
  }
  // Definitions are keyed without a severity, so TST1234E becomes TST1234 and a blank. The
  // forwarded alerts carry this form too.
  alert->identifier[severity_place] = ' ';
  AlertHandlerDefinition definition{};
  if (const Result failure = read_definition(alert->identifier, definition)) {
    // The end is put off, not made here, so that alerts already queued are still served. Once set,
    // the value is not cleared.
    if (!serves_on_after(failure)) ending_after_queue_ = failure;
    return;
  }
  std::optional<std::string> text;
  // The text is built once for up to three uses, and not at all when only the inserts are wanted.
  // Without a text the first three steps are skipped, but the inserts are still passed on.
  if (definition.forward_text == 1 || definition.print == 1 || definition.queue_text == 1) {
    text = AHR_BUILD_TEXT(*alert, origin);
  }
  if (text && definition.forward_text == 1) {
    AHR_FORWARD(origin, AHR_COPY_NAME(definition.text_destination), alert->identifier, *text);
  }
  if (text && definition.print == 1) AHR_PRINT(origin, AHR_COPY_NAME(definition.printer), *text);
  if (text && definition.queue_text == 1) AHR_QUEUE(origin, *text);
  if (definition.forward_inserts == 1) {
    AHR_FORWARD_INSERTS(origin, AHR_COPY_NAME(definition.insert_destination), *alert);
  }
}

std::optional<std::string> AlertHandler::AHR_BUILD_TEXT(const ReceivedAlert& alert, std::string_view origin) {
  CountryRecord country{};
  QEL_CTRY(&country);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return AHR_GET_MESSAGE(alert.identifier, AHR_PREP_INSERTS(alert, AHR_DATE_TIME(country, local), origin),
                         origin);
}

std::optional<std::string> AlertHandler::AHR_GET_MESSAGE(const AlertIdentifier& identifier,
                                                         const std::vector<std::string>& inserts,
                                                         std::string_view origin) {
  const std::string component(identifier.raw().substr(0, component_length));
  // The directory, a separator, a name of 8 and 3 characters, and the terminator.
  constexpr std::size_t path_room = sizeof(NodeSegment::directory) + 1 + 12 + 1;
  char path[path_room] = {};
  std::uint16_t path_result = 0;
  if (const Result failure =
          DMAKEPATH(node_directory_.c_str(), static_cast<std::uint16_t>(node_directory_.size()),
                    component.c_str(), "MSG", path, 0, &path_result)) {
    report(MessageType::alert, failure, path_result, origin, name());
    return std::nullopt;
  }
  for (char* at = path; *at; ++at) *at = static_cast<char>(std::tolower(static_cast<unsigned char>(*at)));
  // Builds the number digit by digit, 1, 12, 123, 1234, and skips other characters, so 12A4 gives
  // 124. Four digits give at most 9999, which fits the 16 bits passed below.
  unsigned number = 0;
  for (const char digit : identifier.raw().substr(component_length, 4)) {
    if (digit >= '0' && digit <= '9') number = number * 10 + static_cast<unsigned>(digit - '0');
  }
  // Holds pointers into `inserts`, in order: entry 0 is %1, the date, time and origin, and the
  // alert's first insert is %2.
  std::vector<const char*> table;
  for (const std::string& insert : inserts) table.push_back(insert.c_str());
  std::string text(alert_text_area, '\0');
  std::uint16_t length = 0;
  const Result fetched = DosGetMessage(table.data(), static_cast<std::uint16_t>(table.size()), text.data(),
                                       static_cast<std::uint16_t>(text.size()),
                                       static_cast<std::uint16_t>(number), path, &length);
  // The path is given back before the fetch is judged, so that the failing return below does it
  // too. A message that was too long is no failure: its cut text is used.
  std::uint16_t done = 0;
  DPATHDONE(path, static_cast<std::uint16_t>(std::strlen(path)), &done);
  if (fetched != rc::ok && fetched != dos_rc::message_too_long) {
    report(MessageType::alert, rc::message_file_unreadable, fetched, origin, name());
    return std::nullopt;
  }
  text.resize(std::min<std::size_t>(length, text.size()));
  return wrapped(AHR_PREFIX_ID(text, identifier));
}

void AlertHandler::skipped(std::string_view origin, std::string_view destination) const {
  // Copies, because a view need not end in a zero and the inserts are passed as C strings.
  const std::string names[] = {std::string(origin), std::string(destination)};
  const Insert inserts[] = {Insert::text(names[0].c_str()), Insert::text(names[1].c_str())};
  report(MessageType::alert, msg::forward_skipped, 0, origin, destination, inserts);
}

// Without these tests an alert could circle between handlers or back to its raiser. The
// destination is compared by the name behind its alias, so an alias of this handler is refused as
// well.
bool AlertHandler::may_forward(std::string_view origin, std::string_view destination) const {
  const std::string target = resolved(destination);
  return !same_name(origin, name()) && !same_name(target, name()) && !same_name(target, origin);
}

void AlertHandler::AHR_FORWARD(std::string_view origin, std::string_view destination,
                               const AlertIdentifier& identifier, const std::string& text) {
  Call call(name(), destination);
  if (!may_forward(origin, destination)) return skipped(origin, destination);
  const TextAlert alert(identifier.raw(), text);
  if (const Result failure = CLM_ALERT(&call, &call.target_block, &alert.block)) {
    report(MessageType::alert, failure, call.reason, origin, destination);
  }
}

void AlertHandler::AHR_FORWARD_INSERTS(std::string_view origin, std::string_view destination,
                                       const ReceivedAlert& alert) {
  Call call(name(), destination);
  if (!may_forward(origin, destination)) return skipped(origin, destination);
  // The inserts lie directly behind the block, as CLM_ALERT is given the block's address alone.
  // Their values point into `alert`, which has to outlive the call.
  struct {
    AlertBlock block;
    AlertInsert inserts[most_handled_inserts];
  } forwarded{};
  forwarded.block.identifier = alert.identifier;
  // The number of inserts kept, not the number sent: of twelve, read_alert keeps eight, and the
  // array has room for no more.
  forwarded.block.insert_count = static_cast<std::uint16_t>(alert.inserts.size());
  for (std::size_t index = 0; index < alert.inserts.size(); ++index) {
    const ReceivedInsert& insert = alert.inserts[index];
    forwarded.inserts[index].value = insert.value.data();
    forwarded.inserts[index].form.type = insert.form.type;
    // No more than arrived.
    forwarded.inserts[index].form.length = static_cast<std::uint16_t>(insert.value.size());
  }
  if (const Result failure = CLM_ALERT(&call, &call.target_block, &forwarded.block)) {
    report(MessageType::alert, failure, call.reason, origin, destination);
  }
}

void AlertHandler::AHR_PRINT(std::string_view origin, std::string_view printer, const std::string& text) {
  Call call(name(), printer, print_wait);
  TemplateOptions no_template{.aligned = 1};
  call.work_area = &no_template;
  const Result result = CLM_PRINT(&call, &call.target_block, PrintState::whole_job,
                                  static_cast<std::uint32_t>(text.size()), text.data());
  if (result != rc::ok && result != rc::timed_out)
    report(operation::print, result, call.reason, origin, printer);
}

void AlertHandler::AHR_QUEUE(std::string_view origin, const std::string& text) {
  // The queue could not be opened earlier, so the result kept by AHR_OPEN is logged for each text
  // that is lost.
  if (!texts_.open) return report(operation::add_entry, texts_result_, texts_result_, origin, texts_.name);
  AlertTextRecord record = AHR_ROWS(text);
  Call call(name(), texts_.name);
  const Result result = on_queue(texts_, [&] {
    // Set on each try, so that the repeat after a reopening starts from the queue's own name
    // whatever the first call left in the block.
    call.target_block.set(texts_.name);
    return CLM_TQ_ADDQ(&call, &call.target_block, texts_.handle, sizeof record, &record);
  });
  if (result != rc::ok) report(operation::add_entry, result, call.reason, origin, texts_.name);
}

}  // namespace qel::alerts
