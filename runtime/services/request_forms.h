// How the caller's record of each type of request becomes a message body, and how the answer's body goes
// back into it. Both run in the caller's process, where the record's private pointers hold.
#pragma once

#include "qel/messaging.h"
#include "qel/record_template.h"

namespace qel::services {

struct RequestForm {
  // Fills the data of `request`, which have the length that the caller gave. It may replace the message.
  Result (*pack)(ParameterBlock& block, Message& request, const void* record) = nullptr;
  // It may take or replace the answer. A failure becomes the request's result.
  Result (*unpack)(ParameterBlock& block, Message& answer, void* record) = nullptr;
  // Unpack whatever the answer's result, instead of only after 0.
  bool unpack_always = false;
  // The least that QEL_QUERY waits before it says "not yet".
  Timeout query_wait = no_wait;
};

// For a type without a row in the table both functions are null: the body is only reserved.
const RequestForm& form_of(MessageType type) noexcept;

// For a body that is the record itself.
Result pack_whole_record(ParameterBlock& block, Message& request, const void* record);

template <std::size_t record_size>
Result unpack_whole_record(ParameterBlock&, Message& answer, void* record) {
  copy_bytes({static_cast<std::byte*>(record), record_size}, answer->data());
  return rc::ok;
}

// Brings an answer that came in transfer form into ours by `layout`.
inline Result decode_answer(Message& answer, const Template& layout) {
  TemplateOptions options = layout.options();
  return answer->form.has(FormFlag::transfer) ? to_internal_form(answer, options) : rc::ok;
}

// The same two for a record that is converted for a node of another representation.
template <class Record>
Result pack_converted(ParameterBlock& block, Message& request, const void* record) {
  pack_whole_record(block, request, record);
  TemplateOptions options = template_of<Record>().options();
  return request->body<Record>() ? encode_for_destination(request, &options) : rc::bad_argument;
}

template <class Record>
Result unpack_converted(ParameterBlock& block, Message& answer, void* record) {
  if (!answer->body<Record>()) return rc::ok;
  if (const Result failure = decode_answer(answer, template_of<Record>())) return failure;
  return unpack_whole_record<sizeof(Record)>(block, answer, record);
}

// The answer comes back over the record whatever its result.
template <class Record>
inline constexpr RequestForm in_place_form{pack_converted<Record>, unpack_converted<Record>, true};

// Each lies with the call that sends it.
extern const RequestForm screen_form;
extern const RequestForm security_form;
extern const RequestForm log_utility_form;
extern const RequestForm trace_utility_form;
extern const RequestForm send_receive_form;
extern const RequestForm table_setup_form, queue_setup_form, maintenance_form, online_maintenance_form;
extern const RequestForm spool_form;
extern const RequestForm spool_utility_form;
extern const RequestForm file_utility_form;
extern const RequestForm group_expansion_form, group_maintenance_form;
// Those of the transaction-queue server; null for any other type.
const RequestForm* queue_form_of(MessageType type) noexcept;

}  // namespace qel::services
