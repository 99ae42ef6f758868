// The bodies of the requests to the base-logger utility and the trace utility.
#include "qel/log_utilities.h"

#include "qel/record_template.h"
#include "runtime/services/request_forms.h"

namespace qel {
namespace {

// The answer replaces the caller's whole record except for its reply pointer, which is kept from
// before. If the answer holds no TraceUtilityRequest body, the record stays as it was and the
// result is still ok.
Result unpack_trace_answer(ParameterBlock&, Message& answer, void* record) {
  if (!answer->body<TraceUtilityRequest>()) return rc::ok;
  // The buffer and its size are the caller's own, whatever the answer says.
  auto& request = *static_cast<TraceUtilityRequest*>(record);
  const ByteSpan buffer = buffer_at(request.reply, reply_size_of(request.action));
  // The layout is chosen from the length as it arrived, so it has to be worked out before decoding
  // can change that length.
  if (const Result failure =
          services::decode_answer(answer, trace_answer_layout(request.action, answer->data().size()))) {
    return failure;
  }
  request = *answer->body<TraceUtilityRequest>();
  request.reply = buffer.data();
  const ByteView area = answer->data().subspan(sizeof request);
  // The copy stops at the shortest of the size the answer states, the bytes that came and the
  // caller's buffer. With 4096 stated and 100 bytes present, at most 100 are copied, and
  // reply_size becomes the number copied.
  request.reply_size = copy_bytes(buffer, area.first(std::min<std::size_t>(request.reply_size, area.size())));
  return rc::ok;
}

}  // namespace

Template trace_answer_layout(TraceAction action, std::size_t data_length) {
  Template layout = template_of<TraceUtilityRequest>();
  // An answer too short for the action's full reply area is described by the request record alone,
  // so no slots or captured bytes are decoded that did not come.
  if (data_length < sizeof(TraceUtilityRequest) + reply_size_of(action)) return layout;
  if (action == TraceAction::read_page) layout.add(template_of<TraceSlot>(), trace_page_slots);
  if (action == TraceAction::read_captured) layout.add<Bytes<sizeof(CapturedBytes)>>();
  return layout;
}

constinit const services::RequestForm services::log_utility_form = in_place_form<LogUtilityRequest>;
constinit const services::RequestForm services::trace_utility_form{pack_converted<TraceUtilityRequest>,
                                                                   unpack_trace_answer, true};

}  // namespace qel
