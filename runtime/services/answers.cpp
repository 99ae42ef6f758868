// Answers, acknowledgements and refusals. All find their way afresh by the sender's name.
#include <utility>

#include "runtime/services/delivery.h"

namespace qel {
namespace {

using services::send_response;

bool is_command(MessageType type) { return type == MessageType::start || type == MessageType::stop; }

// Turns a received message into its own answer, in the same block. Names are exchanged, and the
// entry that was addressed becomes the source.
void turn_round(MessageHeader& message, MessageType type) {
  // Read now, because the flag is cleared below.
  const bool local = !message.from_other_node();
  std::swap(message.MSGSRC, message.MSGDST);
  message.MSGSRCCB = kernel::entry_at(message.MSGDSTCB.shared());
  message.MSGTYPE = type;
  message.MSGFLAGS.clear({MessageFlag::from_other_node, MessageFlag::from_disk_queue, MessageFlag::data_only,
                          MessageFlag::in_transit_bits});
  message.origin_node = this_node();
  message.hops = 0;
  // A message that came from another node keeps its routing offset.
  if (local) message.routing_offset = 0;
}

// Sends `body` back to the sender of `request`, which is then fit only to be freed.
Result respond_with(MessageHeader& request, MessageType type, ByteView body, Result result) {
  // First, since the type decides how much of core memory the new block may use.
  turn_round(request, type);
  Message response = with_new_data(request, body.size());
  if (!response) return rc::no_memory;
  copy_bytes(response->data(), body);
  response->MSGFLAGS.clear(MessageFlag::answer_wanted);
  // The form that described the request's data does not fit the new body.
  response->form = {};
  response->MSGFORM = form_needs_no_conversion;
  response->MSGRC = result;
  return send_response(std::move(response));
}

// The result travels twice, in the acknowledgement block and as MSGRC. The answer goes out in a
// new block, so the caller still has to free the command.
Result send_acknowledgement(MessageHeader& command, Result result, Result reason) {
  const bool start = command.MSGTYPE == MessageType::start;
  return respond_with(command, start ? MessageType::start_ack : MessageType::stop_ack,
                      bytes_of(AckBlock{.result = result, .reason = reason}), result);
}

// The body is read as StartData for a stop as well as for a start. A command without a readable
// body counts as wanting no acknowledgement.
bool wants_acknowledgement(const MessageHeader& message) {
  const auto* command = is_command(message.MSGTYPE) ? message.body<StartData>() : nullptr;
  return command && command->ack_wanted != 0;
}

// The counterpart of respond_with for a caller that has only a parameter block and no message to
// turn round. A refusal also takes over the block's sequence; acknowledgements keep what
// build_message gave them.
Result respond_for_block(ParameterBlock& block, MessageType type, ByteView body, Result result) {
  Message response;
  if (const Result failure = build_message(block, type, body.size(), response))
    return conclude(block, failure);
  copy_bytes(response->data(), body);
  response->MSGFORM = form_needs_no_conversion;
  response->MSGRC = result;
  if (type == MessageType::refusal) response->sequence = block.sequence;
  return conclude(block, send_response(std::move(response)));
}

Result acknowledge_for_block(ParameterBlock* block, MessageType type, const AckBlock* ack) {
  return ack ? respond_for_block(*block, type, bytes_of(*ack), ack->result)
             : conclude(*block, rc::bad_argument);
}

}  // namespace

Result services::send_response(Message response) noexcept {
  if (!response) return rc::no_memory;
  services::trace(TracePoint::answered, response->MSGSRCCB, *response);
  if (response->MSGTYPE == MessageType::start_ack && response->MSGSRCCB) {
    const Locked lock(response->MSGSRCCB->lock);
    // Cleared only if it still names the program that this acknowledgement goes to, so that the
    // mark of another starter stays. The entry's lock covers both the comparison and the change.
    RESNAME& starter = response->MSGSRCCB->state->starter;
    if (starter == response->MSGDST) starter = {};
  }
  // Delivery may readdress the response; the name as it was given decides.
  const RESNAME destination = response->MSGDST;
  // A name on this node that cannot be found means that there is no request left to answer, and is
  // reported so. For a name on another node the code stays unknown_destination.
  const Result result = deliver(response);
  return result == rc::unknown_destination && is_on_this_node(destination.view()) ? rc::no_such_request
                                                                                  : result;
}

Result QEL_CMD_RESP(MessageHeader* message) noexcept {
  if (!in_core_memory(message)) return rc::bad_argument;
  // From here on the block is freed on each return unless it is sent. When the check above fails,
  // it stays with the caller. A command is answered by a new block and its own is freed, while
  // other messages travel back in the block they came in.
  Message owned(message);
  if (is_response(message->MSGTYPE)) return rc::no_such_request;
  if (is_command(message->MSGTYPE)) return send_acknowledgement(*message, message->MSGRC, message->MSGREASON);
  turn_round(*message, answer_to(message->MSGTYPE));
  return send_response(std::move(owned));
}

// Puts both codes into the header and sends the message back with the data it still holds. If no
// answer is wanted, the message is simply freed and the result is ok.
Result answer(Message message, Result result, Result reason) noexcept {
  if (!message || !message->wants_answer()) return rc::ok;
  message->MSGRC = result;
  message->MSGREASON = reason;
  return QEL_CMD_RESP(message.release());
}

// A start or stop that asks for it gets a proper acknowledgement block. Everything else falls back
// to a plain answer, for which the data is dropped first, since only the codes matter.
Result acknowledge(Message message, Result result, Result reason) noexcept {
  if (!message) return rc::ok;
  if (wants_acknowledgement(*message)) return send_acknowledgement(*message, result, reason);
  message->drop_data();
  return answer(std::move(message), result, reason);
}

// A response is not refused in turn but dropped. A sender that waits gets its answer or
// acknowledgement, with the reason in both codes. Otherwise a refusal goes out that names the
// refused type, which is read before respond_with changes it in the message.
Result refuse(Message message, Result reason) noexcept {
  if (!message || is_response(message->MSGTYPE)) return rc::ok;
  if (message->wants_answer() || wants_acknowledgement(*message))
    return acknowledge(std::move(message), reason, reason);
  // Nobody is waiting, so a sender that has gone meanwhile is no failure.
  respond_with(*message, MessageType::refusal, bytes_of(RefusalData{reason, message->MSGTYPE}), reason);
  return rc::ok;
}

// Does the work of answer without send_response: it finds the queue itself and puts the message
// there. The message must not be null.
Result answer_to_partner(Message message, Result result) noexcept {
  if (!message->wants_answer()) return rc::ok;
  message->drop_data();
  message->MSGRC = result;
  message->MSGREASON = 0;
  // Must come before find_way_back, which is given the message with the partner already as its
  // destination.
  turn_round(*message, answer_to(message->MSGTYPE));
  services::Route route;
  if (const Result failure = services::find_way_back(*message, route)) return failure;
  services::address(*message, route);
  // The queue takes the block over only on success. Until then `message` owns it, and frees it if
  // the call fails.
  if (const Result failure = QEL_ADDMSG(message.get(), route.queue)) return failure;
  (void)message.release();
  return rc::ok;
}

Result QEL_START_ACK(ParameterBlock* block, const AckBlock* ack) noexcept {
  return acknowledge_for_block(block, MessageType::start_ack, ack);
}

Result QEL_STOP_ACK(ParameterBlock* block, const AckBlock* ack) noexcept {
  return acknowledge_for_block(block, MessageType::stop_ack, ack);
}

Result QEL_REJECT(ParameterBlock* block, const std::uint16_t* reason) noexcept {
  if (!reason) return conclude(*block, rc::bad_argument);
  // Refusing a response sends nothing and still counts as success.
  if (is_response(block->type)) return conclude(*block, rc::ok);
  return respond_for_block(*block, MessageType::refusal, bytes_of(RefusalData{*reason, block->type}),
                           *reason);
}

// The server's code travels as the reason, so that the requester can tell it from a failure to be served.
Result QEL_REPLY(ParameterBlock* block, const ReplyBlock* reply) noexcept {
  // A null data pointer is accepted only for an empty reply.
  if (!reply || (reply->length != 0 && !reply->data)) return conclude(*block, rc::bad_argument);
  // A sequence of 0 means that the block stands for no request that could be answered.
  if (block->sequence == 0) return conclude(*block, rc::no_such_request);
  Message response;
  Result result = build_message(*block, answer_to(MessageType::request), reply->length, response);
  if (result != rc::ok) return conclude(*block, result);
  QEL_MOVDATA(response->data().data(), reply->data, reply->length);
  response->MSGFLAGS.set(MessageFlag::answer_wanted);
  // Carries the request's number back, so that the reply can be matched to it.
  response->sequence = block->sequence;
  response->MSGREASON = reply->result;
  result = encode_for_destination(response, block->work_area);
  return conclude(*block, result != rc::ok ? result : send_response(std::move(response)));
}

}  // namespace qel
