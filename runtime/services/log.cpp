// Log entries for the base logger, and trace requests for the trace resource.
#include <algorithm>
#include <cstdio>

#include "platform/messages/messages.h"
#include "qel/control_block_utility.h"
#include "qel/log_utilities.h"
#include "qel/record_template.h"
#include "qel/screen.h"
#include "qel/security.h"
#include "qel/sql.h"
#include "qel/transaction.h"
#include "runtime/services/delivery.h"
#include "runtime/services/inserts.h"

namespace qel {
namespace {

constexpr std::size_t longest_insert = 255;

// The count is read through this cap alone, so the count put into a message matches the inserts
// that travel with it.
std::span<const Insert> inserts_of(const auto& request) {
  return std::span(request.inserts).first(std::min<std::size_t>(request.insert_count, most_inserts));
}

// A null text counts as empty, and one without a zero is read no further than 255 characters, so a
// text of 300 loses its last 45.
std::string_view text_of(const Insert& insert) {
  const char* text = insert.as_text();
  return text ? std::string_view(text, strnlen(text, longest_insert)) : "";
}

void print_on_terminal(const LogRequest& request) {
  std::vector<std::string> texts;
  for (const Insert& insert : inserts_of(request)) {
    const auto number = static_cast<std::uint16_t>(insert.value);
    // A message text that cannot be found leaves an empty string in its place, so that later
    // inserts keep their positions.
    texts.push_back(insert.type == InsertType::text
                        ? std::string(text_of(insert))
                        : platform::message_text(message_file::inserts, number).value_or(""));
  }
  const std::string text = platform::message_text(message_file::results, request.message, texts)
                               .value_or("Message " + std::to_string(request.message));
  std::fprintf(stderr, "%s: %s\n", canonical_name(name_at(request.resource)).str().c_str(), text.c_str());
}

// Relies on the trace points having their bits in the same order as the statuses from trace_sent
// on: a point of value 1 gives trace_sent itself, and one of value 2 the next bit above.
Status status_bit(TracePoint point) {
  return Status(static_cast<std::uint32_t>(point) * static_cast<std::uint32_t>(Status::trace_sent));
}

BaseLogData::File file_of(const MessageFileName& file) {
  const auto text = [](const char* given) { return given ? given : ""; };
  using File = BaseLogData::File;
  return {decltype(File::name)::terminated(text(file.name)),
          decltype(File::directory)::terminated(text(file.directory))};
}

Result send_to_logger(ParameterBlock& block, MessageType type, ByteView fixed_part, const Template& layout,
                      std::string_view inserts = {}) {
  Message message;
  Result result = build_message(block, type, fixed_part.size() + inserts.size(), message);
  if (result != rc::ok) return conclude(block, result);
  copy_bytes(message->data(), fixed_part);
  copy_bytes(message->data().subspan(fixed_part.size()), text_bytes(inserts));
  // A copy, because the length of the inserts differs from call to call: 12 bytes of inserts add
  // one field of 12 octets. Without it the template would describe less than the message holds.
  Template whole = layout;
  if (!inserts.empty()) whole.add(DataType::octets, inserts.size());
  TemplateOptions options = whole.options(true);
  result = encode_for_destination(message, &options);
  return conclude(block, result != rc::ok ? result : deliver(message));
}

// No password may reach a trace file or a printer, so the data that can hold one are blanked in the copy.
void hide_passwords(MessageHeader& copy) {
  // Both directions count, as an answer comes back from the resource that was asked. Only the
  // resource parts are compared, so the node plays no role.
  const auto involves = [&copy](std::string_view name) {
    return resource_part(copy.MSGSRC) == resource_part(name) ||
           resource_part(copy.MSGDST) == resource_part(name);
  };
  const MessageType type = request_of(copy.MSGTYPE);
  // Starts as the whole length, so a message of any other type loses nothing here; the cases below
  // set it to the bytes in front of the first one that can belong to a password.
  std::size_t harmless = copy.data().size();
  if (type == MessageType::security) harmless = sizeof(U16);  // the function
  if (type == MessageType::data && involves(system_name::logon_partner)) harmless = sizeof(U16);
  if (type == MessageType::screen_input && involves(system_name::password_utility))
    harmless = sizeof(ScreenHeader);
  if (type == MessageType::control_block_utility) {
    constexpr std::size_t record = sizeof(ControlBlockCommand);
    const auto* head = record_in<RecordHead>(copy.data().subspan(std::min(record, harmless)));
    // In transfer form the kind cannot be relied on as it stands, so the data are then blanked
    // whatever the kind, from the offset of the password on.
    if (head && (head->kind == Kind::network_name || copy.in_transfer_form())) {
      harmless = record + offsetof(NetworkNameDefinition, password);
    }
  }
  // Capped, because a short message may end before the limit: with 1 byte of data and a limit of
  // 2, nothing is blanked and nothing beyond the end is touched.
  std::ranges::fill(copy.data().subspan(std::min(harmless, copy.data().size())), std::byte{' '});
  // Scrambled fields, which anybody can undo: a statement's second name and a transaction's field.
  const auto blank = [&copy](std::size_t offset, std::size_t size) {
    const std::size_t at = offset - sizeof(DataPartLength);
    // A field cut off by the end of the data is blanked as far as it goes: position 10, size 8 and
    // 14 bytes of data blank 4 bytes.
    if (copy.data().size() > at)
      std::ranges::fill(copy.data().subspan(at).first(std::min(size, copy.data().size() - at)),
                        std::byte{' '});
  };
  if (sql::is_statement(type))
    blank(offsetof(sql::SqlHeader, second_name), sizeof(sql::SqlHeader::second_name));
  if (type == transaction::transaction_request)
    blank(offsetof(transaction::TransactionHeader, scrambled_field),
          sizeof(transaction::TransactionHeader::scrambled_field));
}

}  // namespace

// Nothing in the result says how many inserts there are, so the count has to travel beside it. The
// text AB and the number 7 become a type, A, B and a zero, then a type and two bytes.
std::string services::flatten(std::span<const Insert> inserts) {
  std::string flat;
  for (const Insert& insert : inserts) {
    flat += as_text(bytes_of(insert.type));
    if (insert.type == InsertType::text) {
      flat.append(text_of(insert)).push_back('\0');
    } else {
      flat += as_text(bytes_of(U16(static_cast<std::uint16_t>(insert.value))));
    }
  }
  return flat;
}

Result QEL_LOG(const LogRequest* request) noexcept {
  if (!request) return rc::bad_argument;
  const DirectoryEntry* logger = kernel::node_is_up() ? kernel::find_entry(system_name::logger) : nullptr;
  // A logger that exists but has not started is still sent the entry below, so an error is then
  // both printed and delivered; information is never printed.
  if ((!logger || !logger->started()) && request->log_class != LogClass::information)
    print_on_terminal(*request);
  if (!logger) return kernel::node_is_up() ? rc::unknown_destination : rc::core_not_running;

  const DirectoryEntry* self = own_entry();
  const std::string inserts = services::flatten(inserts_of(*request));
  Message message = new_message(MessageType::log_entry, self ? self->name.view() : name_at(request->resource),
                                logger->name.view(), sizeof(LogEntryData) + inserts.size());
  if (!message) return rc::no_memory;
  *message->body<LogEntryData>() = {.operation = request->operation,
                                    .message = request->message,
                                    .log_class = request->log_class,
                                    .resource = canonical_name(name_at(request->resource)),
                                    .origin = canonical_name(name_at(request->origin)),
                                    .destination = canonical_name(name_at(request->destination)),
                                    .central_copy = request->central_copy,
                                    .number = request->number,
                                    .insert_count = static_cast<std::uint16_t>(inserts_of(*request).size())};
  copy_bytes(message->data().subspan(sizeof(LogEntryData)), text_bytes(inserts));
  return deliver(message);
}

Result QEL_BASELOG(ParameterBlock* block, const BaseLogRequest* request) noexcept {
  if (!request) return conclude(*block, rc::bad_argument);
  const BaseLogData data{.resource = canonical_name(name_at(request->resource)),
                         .origin = canonical_name(name_at(request->origin)),
                         .destination = canonical_name(name_at(request->destination)),
                         .log_class = request->log_class,
                         .operation = request->operation,
                         .message = request->message,
                         .number = request->number,
                         .insert_count = static_cast<std::uint16_t>(inserts_of(*request).size()),
                         .message_file = file_of(request->message_file),
                         .operation_file = file_of(request->operation_file),
                         .insert_file = file_of(request->insert_file)};
  // The flattened text is a temporary that lives until the call returns, which is as long as
  // send_to_logger() needs it.
  return send_to_logger(*block, MessageType::base_log, bytes_of(data), template_of<BaseLogData>(),
                        services::flatten(inserts_of(*request)));
}

Result QEL_SNDLOG(ParameterBlock* block, const LogRecord* record) noexcept {
  if (!record) return conclude(*block, rc::bad_argument);
  // The record is described as one text of its full size, so no field in it is treated as a
  // number.
  return send_to_logger(*block, MessageType::log_record, bytes_of(*record),
                        template_of<Text<sizeof *record>>());
}

// Every text serves with or without its inserts: those that are missing are printed empty.
std::uint16_t QEL_XMSG(std::uint16_t number) noexcept { return number; }

void services::trace(TracePoint point, const DirectoryEntry* entry, const MessageHeader& message) noexcept {
  if (!entry || !entry->status.has(status_bit(point))) return;
  // Tracing any of these would feed itself.
  const std::string_view tracer = resource_part(system_name::tracer);
  if (message.MSGTYPE == MessageType::trace || resource_part(message.MSGSRC) == tracer ||
      resource_part(message.MSGDST) == tracer) {
    return;
  }
  const ByteView traced(reinterpret_cast<const std::byte*>(&message), message.MSGLEN);
  Message request = new_message(MessageType::trace, entry->name.view(), system_name::tracer,
                                sizeof(TraceRequestData) + traced.size());
  if (!request) return;
  // Keeps the copied message from being converted, so that it arrives in whatever form it had when
  // it was traced.
  request->MSGFORM = form_needs_no_conversion;
  *request->body<TraceRequestData>() = {.point = point, .name = entry->name, .length = message.MSGLEN};
  copy_bytes(request->data().subspan(sizeof(TraceRequestData)), traced);
  // Done after the copy and before delivery: the traced message itself keeps its contents for its
  // receiver, and only the copy is blanked.
  hide_passwords(*record_in<MessageHeader>(request->data().subspan(sizeof(TraceRequestData))));
  // The result is dropped, so a trace that cannot be delivered does not disturb the caller.
  deliver(request);
}

}  // namespace qel
