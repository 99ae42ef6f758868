// Log entries for the base logger, and trace requests for the trace resource.
#include <algorithm>
#include <cstdio>

#include "platform/messages/messages.h"
#include "runtime/services/delivery.h"

namespace qel {
namespace {

constexpr std::size_t longest_insert = 255;

std::span<const Insert> inserts_of(const LogRequest& request) {
  return std::span(request.inserts).first(std::min<std::size_t>(request.insert_count, most_inserts));
}

std::string_view text_of(const Insert& insert) {
  const char* text = insert.as_text();
  return text ? std::string_view(text, strnlen(text, longest_insert)) : "";
}

std::string flatten(std::span<const Insert> inserts) {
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

void print_on_terminal(const LogRequest& request) {
  std::vector<std::string> texts;
  for (const Insert& insert : inserts_of(request)) {
    const auto number = static_cast<std::uint16_t>(insert.value);
    texts.push_back(insert.type == InsertType::text
                        ? std::string(text_of(insert))
                        : platform::message_text("VOMINS.MSG", number).value_or(""));
  }
  const std::string text = platform::message_text("VOM.MSG", request.message, texts)
                               .value_or("Message " + std::to_string(request.message));
  std::fprintf(stderr, "%s: %s\n", canonical_name(name_at(request.resource)).str().c_str(), text.c_str());
}

Status status_bit(TracePoint point) {
  return Status(static_cast<std::uint32_t>(point) * static_cast<std::uint32_t>(Status::trace_sent));
}

}  // namespace

Result QEL_LOG(const LogRequest* request) noexcept {
  if (!request) return rc::bad_argument;
  const DirectoryEntry* logger = kernel::node_is_up() ? kernel::find_entry(system_name::logger) : nullptr;
  if ((!logger || !logger->started()) && request->log_class != LogClass::information)
    print_on_terminal(*request);
  if (!logger) return kernel::node_is_up() ? rc::unknown_destination : rc::core_not_running;

  const DirectoryEntry* self = own_entry();
  const std::string inserts = flatten(inserts_of(*request));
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
  request->MSGFORM = form_needs_no_conversion;
  *request->body<TraceRequestData>() = {.point = point, .name = entry->name, .length = message.MSGLEN};
  copy_bytes(request->data().subspan(sizeof(TraceRequestData)), traced);
  deliver(request);
}

}  // namespace qel
