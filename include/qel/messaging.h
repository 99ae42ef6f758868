// Messages as scoped C++ objects: building, delivering and answering them. The calls of qel/core.h are
// written on these. Hold no entry's lock while delivering or answering.
#pragma once

#include <functional>

#include "qel/core.h"

namespace qel {

using Message = CorePtr<MessageHeader>;

// A message with `data_length` zero bytes of data; null when core memory is full.
Message new_message(MessageType type, std::string_view source, std::string_view destination,
                    std::size_t data_length) noexcept;
Message new_message(MessageType type, std::string_view source, std::string_view destination,
                    ByteView data) noexcept;
// A message with the header and routing area of `original`, and `data_length` zero bytes of data. Like
// the original it can be answered or passed on.
Message with_new_data(const MessageHeader& original, std::size_t data_length) noexcept;
Message copy_of(const MessageHeader& original) noexcept;

// Sends a message to MSGDST, wherever that is: to the queue that serves the name, starting a program on
// demand; to a transport; or, for an answer, to the request that waits. A failure leaves it with the caller.
Result deliver(Message& message) noexcept;

// Answers in place, with the data that the message now has, if its sender waits for that; else frees it.
Result answer(Message message, Result result, Result reason = 0) noexcept;
// Answers without data, or acknowledges a start or stop, if the sender asked for that; else frees it.
Result acknowledge(Message message, Result result = rc::ok, Result reason = 0) noexcept;
// As acknowledge(), but a sender that asked for nothing is told with a refusal.
Result refuse(Message message, Result reason) noexcept;
// As acknowledge(), but to the partner from which the message arrived, whatever its sender's name says.
Result answer_to_partner(Message message, Result result) noexcept;

// An answer, acknowledgement or refusal: what is never itself answered or refused, and starts nothing.
constexpr bool is_response(MessageType type) {
  return type == answer_to(type) || type == MessageType::refusal || type == MessageType::start_ack ||
         type == MessageType::stop_ack;
}

// For these, the answer that a sender on another node waits for is the router's receipt, and the message
// that the router delivers asks for none.
constexpr bool is_receipted(MessageType type) {
  return type == MessageType::data || type == MessageType::alert || type == MessageType::notification;
}

// Both replace the message by one with converted data and set its form flags. A failure changes nothing.
Result to_transfer_form(Message& message, TemplateOptions& options) noexcept;
Result to_internal_form(Message& message, TemplateOptions& options) noexcept;
// Decodes data that came in transfer form with descriptors, and leaves all others as they are.
Result decode_described(Message& message) noexcept;
// Encodes the data if MSGDST lies on a node of another representation. Without a template it marks them as
// needing no conversion.
Result encode_for_destination(Message& message, TemplateOptions* options) noexcept;

// A message from the block's caller to its target, with the block's priority.
Result build_message(ParameterBlock& block, MessageType type, std::size_t data_length,
                     Message& message) noexcept;

// Delivers a message that asks for no answer. With the block's `answer_wanted` and a time-out, one of a
// receipted type to another node waits for the receipt.
Result post(ParameterBlock& block, Message message) noexcept;

// Sends a request and waits for its answer, up to the block's time-out. The block gets sequence, result and
// reason. The answer's data go to `record` as the type's request form says, and `answer` gets the message
// if one came; either may be null. With time-out 0 it gives rc::sent_without_waiting and leaves all that
// to QEL_QUERY.
Result transact(ParameterBlock& block, Message request, void* record, Message* answer = nullptr) noexcept;

// What a caller's own code makes of an answer. It gets the answer and the result so far, which the block
// holds already, and gives the request's result, leaving it in the block.
using AnswerTaker = std::function<Result(ParameterBlock& block, Message& answer, Result result)>;
// As transact(), but an answer that comes goes to `taker`: at once, or, with time-out 0, when QEL_QUERY
// collects it. That must be in this process, which keeps the taker until then.
Result transact(ParameterBlock& block, Message request, AnswerTaker taker) noexcept;

// Builds the request from `record` as the type's request form says, and transacts it.
Result send_request(ParameterBlock& block, MessageType type, std::size_t data_length, void* record) noexcept;

// Leaves `result` in the block and returns it.
inline Result conclude(ParameterBlock& block, Result result, Result reason = 0) {
  block.result = result;
  block.reason = reason;
  return result;
}

// The program that this process is, or null.
DirectoryEntry* own_entry() noexcept;

}  // namespace qel
