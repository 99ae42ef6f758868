// Sending and receiving data through the caller's own buffers.
#include "qel/templates.h"
#include "runtime/kernel/bare_requests.h"
#include "runtime/kernel/queue.h"
#include "runtime/services/delivery.h"
#include "runtime/services/disk_queue.h"
#include "runtime/services/group_delivery.h"
#include "runtime/services/request_forms.h"

namespace qel {
namespace {

// The message was built with its final length, so the body's size decides how much is copied. Null
// data is accepted only for an empty body.
Result fill(ParameterBlock& block, Message& message, const void* data) {
  const ByteSpan body = message->data();
  if (!body.empty() && !data) return rc::bad_argument;
  QEL_MOVDATA(body.data(), data, body.size());
  return encode_for_destination(message, block.work_area);
}

bool is_encoded(const MessageHeader& message) { return message.form.has(FormFlag::transfer); }

// Decodes with the caller's template; data that carry their own descriptors need none.
Result decode(Message& message, const TemplateOptions* given) {
  // Works on a copy, so setting the descriptors leaves the caller's template as it was. Without a
  // template there are no elements, and data without descriptors then pass unchanged.
  TemplateOptions options = given ? *given : TemplateOptions{.aligned = 1};
  options.descriptors = message->form.has(FormFlag::descriptors);
  return options.elements || options.descriptors != 0 ? to_internal_form(message, options) : rc::ok;
}

// The length reported is that of the whole data, even when not all of it fits. For 100 bytes and a
// buffer of 60 the caller gets length 100 and buffer_too_small, and so learns what size to offer.
Result copy_out(ParameterBlock& block, const MessageHeader& message, ByteSpan buffer) {
  const ByteView data = message.data();
  block.length = static_cast<std::uint32_t>(data.size());
  return copy_bytes(buffer, data) == data.size() ? rc::ok : rc::buffer_too_small;
}

Result pack_exchange(ParameterBlock& block, Message& request, const void* record) {
  return fill(block, request, static_cast<const SendReceiveBlock*>(record)->data);
}

Result unpack_exchange(ParameterBlock& block, Message& answer, void* record) {
  auto& exchange = *static_cast<SendReceiveBlock*>(record);
  // Stored before decoding, so the partner's result reaches the caller even if the data cannot be
  // decoded.
  exchange.answer_result = answer->MSGREASON;
  if (is_encoded(*answer) && !answer->data().empty()) {
    // The work area itself is the template for the request, as used by fill; its second one
    // describes the answer.
    const TemplateOptions* options = block.work_area;
    if (const Result failure = decode(answer, options ? options->second.get() : nullptr)) return failure;
  }
  return copy_out(block, *answer, buffer_at(exchange.buffer, exchange.buffer_size));
}

// The length set here is that of the data as they stand in the message. QEL_RECEIVE calls copy_out
// later, which replaces it with the length after decoding.
void describe(const MessageHeader& message, ParameterBlock& block, ReceiveBlock& receive) {
  block.type = message.MSGTYPE;
  block.sequence = message.sequence;
  block.length = static_cast<std::uint32_t>(message.data().size());
  receive.disk_queue_record = message.disk_queue_record;
  if (receive.sender) *receive.sender = TerminatedName::terminated(message.MSGSRC.raw());
  if (block.work_area) block.work_area->received_in_transfer_form = is_encoded(message);
}

// Chooses the queue that QEL_RECEIVE reads. A target that is a message queue on this node wins; a
// target on another node, one that is not found or one of another kind falls back to the caller's
// own entry.
DirectoryEntry* queue_to_read(ParameterBlock& block) {
  DirectoryEntry* target = nullptr;
  ResourceBlock* named = block.target;
  if (named) {
    // One canonical form serves both the test for this node and the look-up.
    const RESNAME name = canonical_name(services::name_of(*named));
    // The look-up runs only for names on this node. What it finds is kept in the caller's block as
    // well.
    if (this_node() == node_part(name) && (target = kernel::find_canonical(name))) named->entry = target;
  }
  if (target && target->kind == Kind::message_queue) return target;
  // A program that names itself as the target need not be looked up twice.
  ResourceBlock* caller = block.caller;
  if (target && caller && services::name_of(*caller) == services::name_of(*named)) {
    caller->entry = target;
    return target;
  }
  return services::entry_of(caller);
}

}  // namespace

constinit const services::RequestForm services::send_receive_form{pack_exchange, unpack_exchange};

Result services::post_as_is(ParameterBlock& block, Message message) noexcept {
  services::Route route;
  // The cheap tests stand first and the route look-up last. A receipt is waited for only if the
  // caller wants an answer, allows time for it, the type is receipted and the route leads through
  // a partner; otherwise the message is delivered without waiting.
  const bool wants_receipt =
      block.answer_wanted != 0 && block.timeout != no_wait && is_receipted(message->MSGTYPE) &&
      services::find_route(message->MSGDST.view(), message->MSGTYPE, route) == rc::ok && route.partner;
  if (wants_receipt) return transact(block, std::move(message), nullptr);
  block.sequence = 0;
  return conclude(block, deliver(message));
}

Result services::post_encoded(ParameterBlock& block, Message message, TemplateOptions* options) noexcept {
  // A result from deliver_to_group ends the call. Without one the message goes on to post_as_is,
  // which is also what the group delivery is given to post with.
  if (const auto to_group = services::deliver_to_group(block, message, options, post_as_is)) {
    block.sequence = 0;
    return conclude(block, *to_group);
  }
  return post_as_is(block, std::move(message));
}

Result post(ParameterBlock& block, Message message) noexcept {
  return services::post_encoded(block, std::move(message), block.work_area.get());
}

Result QEL_SEND(ParameterBlock* block, const SendBlock* send) noexcept {
  if (!send) return conclude(*block, rc::bad_argument);
  Message message;
  // The length is settled here, before fill looks at the data. Each failure on the way is
  // concluded at the end, while post concludes its own outcome.
  Result result = build_message(*block, MessageType::data, send->length, message);
  if (result == rc::ok) result = fill(*block, message, send->data);
  return result == rc::ok ? post(*block, std::move(message)) : conclude(*block, result);
}

Result QEL_SNDREC(ParameterBlock* block, SendReceiveBlock* exchange) noexcept {
  if (!exchange) return conclude(*block, rc::bad_argument);
  // Cleared first, so that a call that fails before an answer comes does not leave the values of
  // an earlier exchange.
  exchange->answer_result = 0;
  block->length = 0;
  return send_request(*block, MessageType::request, exchange->length, exchange);
}

Result QEL_RECEIVE(ParameterBlock* block, ReceiveBlock* receive) noexcept {
  if (!receive) return conclude(*block, rc::bad_argument);
  if (receive->mode.get() > ReceiveMode::kept) return conclude(*block, rc::bad_receive_mode);
  if (!kernel::node_is_up()) return conclude(*block, rc::core_not_running);
  DirectoryEntry* entry = queue_to_read(*block);
  if (!entry) return conclude(*block, rc::unknown_caller);
  const ByteSpan buffer = buffer_at(receive->buffer, receive->buffer_size);

  services::QueuePlace place;
  Result taken = rc::ok;
  {
    // The lock is held from finding the message until it is taken, so that no other reader holding
    // it in turn can take the same message in between.
    const EnsureLocked lock(entry->lock);
    if (const Result nothing = services::await_message(*entry, {}, block->timeout, place)) {
      return conclude(*block, nothing);
    }
    const MessageHeader& first = *place.message;
    // In keep mode a message too long for the buffer stays in the queue. The caller gets its
    // description, its full length, the part that fits and buffer_too_small, and can call again
    // with a larger buffer.
    if (first.message_class() == MessageClass::system && receive->mode == ReceiveMode::keep &&
        first.data().size() > buffer.size()) {
      describe(first, *block, *receive);
      return conclude(*block, copy_out(*block, first, buffer));
    }
    // The result is held back and returned at the end only if the copying succeeds, since the
    // message has left the queue either way.
    taken = services::take_message(*entry, place);
  }
  // Such a message has already been taken, so it is given up here and does not block the queue for
  // the next call.
  if (place.message->message_class() != MessageClass::system) {
    kernel::abandon_bare_request(place.message);
    return conclude(*block, rc::unknown_body_kind);
  }

  Message message(place.message);
  // Comes before decoding, so that the work area records the form in which the message arrived.
  describe(*message, *block, *receive);
  // Decoding needs a template with elements. Without one the caller gets the data still encoded
  // and can tell from received_in_transfer_form.
  if (TemplateOptions* options = block->work_area; options && options->elements && is_encoded(*message)) {
    if (const Result failure = decode(message, options)) return conclude(*block, failure);
  }
  // In discard mode data that do not fit are withheld altogether. With 80 bytes and a buffer of
  // 50, copy_out gets an empty buffer, still reports length 80 and returns buffer_too_small; in
  // the other modes the first 50 bytes are copied.
  const bool dropped = receive->mode == ReceiveMode::discard && message->data().size() > buffer.size();
  const Result copied = copy_out(*block, *message, dropped ? ByteSpan() : buffer);
  return conclude(*block, copied != rc::ok ? copied : taken);
}

// Answers through the result alone, queue_empty or message_waiting, and takes nothing from the
// queue.
Result QEL_PEEK(ParameterBlock* block) noexcept {
  if (!kernel::node_is_up()) return conclude(*block, rc::core_not_running);
  DirectoryEntry* entry = services::entry_of(block->target);
  if (!entry) return conclude(*block, rc::unknown_destination);
  if (!kernel::has_queue(*entry)) return conclude(*block, rc::wrong_kind);
  const EnsureLocked lock(entry->lock);
  // Has to run before the queue is tested, as the answer rests on what is in the queue after it.
  if (entry->kind == Kind::message_queue && entry->started()) services::catch_up(*entry);
  return conclude(*block, kernel::Queue(*entry).empty() ? rc::queue_empty : rc::message_waiting);
}

}  // namespace qel
