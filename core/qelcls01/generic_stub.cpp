// The request stub that a caller fits to its own record with callbacks.
#include "qel/messaging.h"
#include "qel/queue_utility.h"

namespace qel {
namespace {

// The callback may put another message in place of the one it gets. Ownership is taken back before
// the result is looked at, so whichever message it leaves is still owned after a failure.
Result convert(ConvertCallback callback, Message& message) {
  MessageHeader* converted = message.release();
  const Result result = callback(&converted);
  message.reset(converted);
  return result;
}

// A destination that cannot be resolved counts as needing no encoding.
bool needs_encoding(const MessageHeader& request) {
  std::uint16_t foreign = 0;
  return request.MSGFORM != form_needs_no_conversion &&
         QEL_RESOLVE_RES(request.MSGDST.data(), nullptr, nullptr, &foreign) == rc::ok && foreign != 0;
}

}  // namespace

// Builds the request from the record, packs and encodes it, and leaves the way back to `take`. The
// record must outlive the call if the answer is collected later, because `take` keeps its pointer.
Result QEL_TQ_API(ParameterBlock* block, void* record, SizeCallback size, PackCallback pack,
                  UnpackCallback unpack, ConvertCallback encode, ConvertCallback decode,
                  MessageType type) noexcept {
  if (!block) return rc::bad_argument;
  if (!record) return conclude(*block, rc::bad_argument);

  // The size callback counts the length field too. The maximum keeps the subtraction from wrapping
  // below zero: no callback, or a size of 0, gives an empty body.
  const std::size_t body_length =
      std::max<std::size_t>(size ? size(record) : 0, sizeof(DataPartLength)) - sizeof(DataPartLength);
  Message request;
  if (const Result failure = build_message(*block, type, body_length, request))
    return conclude(*block, failure);
  if (body_length == 0) {
    request->drop_data();
  } else if (pack) {
    pack(record, request->data().data());
  }
  // Encoding comes after packing because it works on the finished message.
  if (encode && needs_encoding(*request)) {
    if (const Result failure = convert(encode, request)) return conclude(*block, failure);
  }

  // With time-out 0 this runs when QEL_QUERY collects the answer, in this process as the callbacks need.
  const AnswerTaker take = [=](ParameterBlock& ended, Message& answer, Result result) {
    if (decode && answer->needs_conversion() && !answer->data().empty()) {
      if (const Result failure = convert(decode, answer)) return conclude(ended, failure);
    }
    // The detail is handed over even when the result is an error, so for these types the record
    // must begin with the Head.
    if (type >= MessageType::tq_utility_first && type <= MessageType::tq_utility_last) {
      const auto* body = answer->body<QueueUtilityBody>();
      static_cast<QueueUtilityRequest::Head*>(record)->detail = body ? body->head.detail : I16();
    }
    // The record is unpacked only from a successful answer that has data.
    if (result != rc::ok || !unpack || answer->data().empty()) return result;
    answer->set_data_length(answer->data().size());
    return conclude(ended, unpack(&ended, record, answer->data().data()), ended.reason);
  };
  return transact(*block, std::move(request), take);
}

}  // namespace qel
