// Exception reports, notifications and broadcasts.
#include "qel/exceptions.h"

#include "qel/templates.h"
#include "runtime/services/routing.h"

namespace qel {
namespace {

// The order is part of the flat form: flat_form() writes the texts in this order and
// QEL_UNPACK_NOTIFY reads them back in it. QEL_EXCP_ACCESS_QUAL also numbers them by it, counting
// from 1.
constexpr Far<const char> ExceptionRecord::*record_texts[] = {
    &ExceptionRecord::subject, &ExceptionRecord::aliases, &ExceptionRecord::involved,
    &ExceptionRecord::remark};

Result queue_broadcast(ParameterBlock& block, const SendBlock& send) {
  Message message;
  if (const Result failure = build_message(block, MessageType::broadcast, send.length, message))
    return failure;
  QEL_MOVDATA(message->data().data(), send.data, send.length);

  if (is_on_this_node(message->MSGDST.view())) {
    message->MSGFLAGS.set(MessageFlag::scope_bits);
  } else if (node_part(message->MSGDST) == all_nodes) {
    message->MSGFLAGS.set(MessageFlag::scope_wide);
    TemplateOptions* options = block.work_area;
    // Without template elements, or without data, the broadcast leaves in the sender's own form.
    if (options && options->elements && send.length != 0) {
      if (const Result failure = to_transfer_form(message, *options)) return failure;
    }
  } else {
    return rc::unknown_destination;
  }

  DirectoryEntry* broadcaster = kernel::find_entry(system_name::broadcaster);
  // The message goes straight to the broadcaster's queue. It is released only once that has
  // accepted it; otherwise it is freed on return.
  const Result result = broadcaster ? QEL_ADDMSG(message.get(), broadcaster) : rc::unknown_destination;
  if (result == rc::ok) (void)message.release();
  return result;
}

}  // namespace

Result report_exception(std::string_view reporter, ExceptionClass what, ExceptionEvent event,
                        std::string_view subject) noexcept {
  // One terminator for each text of the record, of which only the subject has contents here. A
  // subject of 8 characters thus needs 12 bytes behind the request.
  constexpr std::size_t texts = 4;
  subject = significant(subject);
  Message message = new_message(MessageType::data, reporter, system_name::exceptions,
                                sizeof(ExceptionRequest) + subject.size() + texts);
  if (!message) return rc::no_memory;
  *message->body<ExceptionRequest>() = {
      .tag = Text<4>::terminated(ExceptionRequest::signature), .exception_class = what, .event = event};
  copy_bytes(message->data().subspan(sizeof(ExceptionRequest)), text_bytes(subject));
  return deliver(message);
}

// The pointers are cleared in the copy, as they mean nothing to a receiver, and the texts follow
// the record one after another. A null text looks the same as an empty one. With the subject "AB"
// and the rest null, 6 bytes follow: two letters and four terminators.
std::string flat_form(const ExceptionRecord& record) {
  ExceptionRecord head = record;
  std::string texts;
  for (const auto text : record_texts) {
    if (record.*text) texts += (record.*text).get();
    texts += '\0';
    head.*text = nullptr;
  }
  return std::string(as_text(bytes_of(head))) + texts;
}

Result QEL_NOTIFY(ParameterBlock* block, const ExceptionRecord* record) noexcept {
  if (!record) return conclude(*block, rc::bad_argument);
  const std::string flat = flat_form(*record);
  Message message;
  if (const Result failure = build_message(*block, MessageType::notification, flat.size(), message)) {
    return conclude(*block, failure);
  }
  copy_bytes(message->data(), text_bytes(flat));
  return post(*block, std::move(message));
}

// Works in place: the pointers lead into the data, which must therefore outlive their use. For the
// example at flat_form() the texts start at offsets 0, 3, 4 and 5 behind the record. A missing
// terminator ends the call with the earlier pointers already set.
Result QEL_UNPACK_NOTIFY(void* data, std::uint32_t length) noexcept {
  if (!data || length < sizeof(ExceptionRecord)) return rc::bad_argument;
  auto* record = static_cast<ExceptionRecord*>(data);
  std::string_view rest(reinterpret_cast<const char*>(record + 1), length - sizeof *record);
  for (const auto text : record_texts) {
    const std::size_t end = rest.find('\0');
    if (end == std::string_view::npos) return rc::bad_argument;
    record->*text = rest.data();
    rest.remove_prefix(end + 1);
  }
  return rc::ok;
}

Result QEL_EXCP_ACCESS_QUAL(const ExceptionQuery* query) noexcept {
  // Texts are numbered from 1. Number 0 wraps round to the largest index and so fails the range
  // check below.
  const std::size_t index = query ? static_cast<std::size_t>(query->text.get()) - 1 : 0;
  if (!query || !query->record || index >= std::size(record_texts)) return rc::bad_argument;
  const char* text = query->record.get()->*record_texts[index];
  const std::string_view names = text ? text : "";
  // The names stand side by side without separators, each as wide as a RESNAME; the last may be
  // shorter, since substr() stops at the end. A null text lists nobody.
  for (std::size_t start = 0; start < names.size(); start += RESNAME::size()) {
    if (same_name(names.substr(start, RESNAME::size()), name_at(query->name))) return rc::ok;
  }
  return rc::not_listed;
}

Result QEL_BCAST(ParameterBlock* block, const SendBlock* send) noexcept {
  const bool usable = send && (send->length == 0 || send->data);
  return conclude(*block, usable ? queue_broadcast(*block, *send) : rc::bad_argument);
}

}  // namespace qel
