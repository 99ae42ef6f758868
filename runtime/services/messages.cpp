// Making messages and converting their data.
#include <vector>

#include "qel/messaging.h"
#include "qel/templates.h"
#include "runtime/services/routing.h"

namespace qel {
namespace {

// What the node needs in order to stop, and to say why, comes before ordinary traffic.
kernel::Urgency urgency_of(MessageType type) {
  switch (type) {
    case MessageType::start:
    case MessageType::stop:
    case MessageType::start_ack:
    case MessageType::stop_ack:
    case MessageType::process_ended:
      return kernel::Urgency::vital;
    case MessageType::log_entry:
      return kernel::Urgency::log;
    default:
      return kernel::Urgency::ordinary;
  }
}

// The block comes back zeroed, and callers rely on that: whatever they leave unset reads as 0. An
// oversized length or a failed allocation gives a null Message.
Message blank_message(MessageType type, std::size_t data_length) {
  if (data_length > UINT32_MAX / 2) return nullptr;
  const std::size_t size = header_area_size + sizeof(DataPartLength) + data_length;
  void* block = kernel::allocate_block(size, urgency_of(type));
  if (block) std::memset(block, 0, size);
  return Message(static_cast<MessageHeader*>(block));
}

void frame_data(MessageHeader& message, std::size_t data_length) {
  message.MSGDATAOFF = header_area_size;
  message.requeued_record = 0;
  message.set_data_length(data_length);
}

// Works in two passes, one to learn the size and one to convert into a new message. `message` is
// replaced at the very end, so after a failure the caller still holds the unconverted one.
Result convert(Message& message, TemplateOptions& options, Direction direction) {
  const bool encoding = direction == Direction::encode;
  std::byte* source = message->data().data();
  if (const Result failure = QEL_GET_TBUF_SIZE(&options, direction, source, nullptr)) return failure;
  const std::uint32_t size = options.produced;
  Message converted = with_new_data(*message, size);
  if (!converted) return rc::no_memory;

  // The codec aligns fields by their addresses, and the data of a message do not begin on a boundary.
  std::byte* target = converted->data().data();
  std::vector<std::byte> scratch;
  // The side in internal form is the one moved to aligned memory: the source when encoding, the
  // target when decoding.
  if (options.aligned != 0) {
    // When encoding, the template may consume more bytes than the message has. The scratch takes
    // the larger of the two sizes, and the surplus is zero.
    scratch.resize(encoding ? std::max<std::size_t>(options.consumed, message->data().size()) : size);
    if (encoding) copy_bytes(scratch, message->data());
    (encoding ? source : target) = scratch.data();
  }

  // The sizing pass left its counts here, and `produced` is read again below as the length of the
  // result.
  options.consumed = options.produced = 0;
  // A length of 0 would switch the codec's check off.
  if (size != 0) {
    const Result failure =
        encoding ? QEL_ENCODE(&options, source, target, size) : QEL_DECODE(&options, source, target, size);
    if (failure) return failure;
  }
  // Without alignment the scratch is empty and this copies nothing, because the codec has already
  // written into the message.
  if (!encoding) copy_bytes(converted->data(), scratch);
  // The conversion may produce less than the sizing pass announced. If 40 bytes were reserved and
  // 32 produced, the data length becomes 32.
  converted->set_data_length(std::min<std::uint32_t>(size, options.produced));
  // Decoding clears both flags, so decode_described leaves a message that is already decoded
  // alone.
  converted->form.set(FormFlag::transfer, encoding);
  converted->form.set(FormFlag::descriptors, encoding && options.descriptors == 1);
  message = std::move(converted);
  return rc::ok;
}

}  // namespace

// The data part is zeroed and has the requested length. Both names are stored in canonical form,
// and MSGSRCCB stays null when the source is on another node.
Message new_message(MessageType type, std::string_view source, std::string_view destination,
                    std::size_t data_length) noexcept {
  Message message = blank_message(type, data_length);
  if (!message) return nullptr;
  message->priority = ordinary_priority;
  message->MSGSRC = canonical_name(source);
  message->MSGDST = canonical_name(destination);
  // MSGSRC is canonical already, so its node part is compared as it stands.
  if (this_node() == node_part(message->MSGSRC)) message->MSGSRCCB = kernel::find_canonical(message->MSGSRC);
  message->origin_node = this_node();
  message->MSGTYPE = type;
  message->MSGCODEPAGE = services::own_code_page();
  frame_data(*message, data_length);
  return message;
}

// A null result means the message could not be made, and then nothing is copied.
Message new_message(MessageType type, std::string_view source, std::string_view destination,
                    ByteView data) noexcept {
  Message message = new_message(type, source, destination, data.size());
  if (message) copy_bytes(message->data(), data);
  return message;
}

// Gives a message with the header of `original` and a zeroed data part of its own. The original is
// not changed, and its data are not copied; copy_of adds that step.
Message with_new_data(const MessageHeader& original, std::size_t data_length) noexcept {
  Message message = blank_message(original.MSGTYPE, data_length);
  if (!message) return nullptr;
  const bool routed = routing_area(const_cast<MessageHeader&>(original)) != nullptr;
  // An original without a routing area may have nothing readable beyond the plain header, so no
  // more than that is copied. Its offset is then cleared, and the rest of the header area stays
  // zero.
  std::memcpy(static_cast<void*>(message.get()), &original, routed ? header_area_size : sizeof original);
  if (!routed) message->routing_offset = 0;
  // The copied header brought the original's data offset and length with it, so the framing has to
  // come after the copy.
  frame_data(*message, data_length);
  // The prefix lies outside the copied header. A copy of a message in core memory keeps the
  // original's sender as its maker, and any other copy names this process.
  kernel::prefix_of(message.get()).maker =
      in_core_memory(&original) ? sending_process(&original) : platform::this_process();
  return message;
}

Message copy_of(const MessageHeader& original) noexcept {
  Message message = with_new_data(original, original.data().size());
  if (!message) return nullptr;
  copy_bytes(message->data(), original.data());
  // with_new_data gives every copy a data part. An original that has none, which differs from one
  // with empty data, must not gain one by being copied.
  if (original.MSGDATAOFF == 0) message->drop_data();
  return message;
}

// The priority of the block replaces the ordinary one set by new_message. When memory runs out,
// `message` has already been overwritten with null.
Result build_message(ParameterBlock& block, MessageType type, std::size_t data_length,
                     Message& message) noexcept {
  if (!kernel::node_is_up()) return rc::core_not_running;
  if (!block.caller || !block.target) return rc::bad_argument;
  message =
      new_message(type, services::name_of(*block.caller), services::name_of(*block.target), data_length);
  if (!message) return rc::no_memory;
  message->priority = block.priority;
  return rc::ok;
}

Result to_transfer_form(Message& message, TemplateOptions& options) noexcept {
  return convert(message, options, Direction::encode);
}

Result to_internal_form(Message& message, TemplateOptions& options) noexcept {
  return convert(message, options, Direction::decode);
}

// Needs no template from the caller, because the descriptors travel with the data. A message that
// lacks either flag, or has no data, is left as it is and counts as success.
Result decode_described(Message& message) noexcept {
  const bool described = message->form.has(FormFlag::transfer) && message->form.has(FormFlag::descriptors);
  TemplateOptions options{.aligned = 1, .descriptors = 1};
  return described && !message->data().empty() ? to_internal_form(message, options) : rc::ok;
}

// Converts the data just for a destination that resolves and is reported as foreign. With a
// template they are encoded; without one they go out byte for byte, marked as needing no
// conversion.
Result encode_for_destination(Message& message, TemplateOptions* options) noexcept {
  if (message->data().empty() || is_on_this_node(message->MSGDST.view())) return rc::ok;
  std::uint16_t foreign = 0;
  // A destination that cannot be reached is for the delivery to report.
  if (QEL_RESOLVE_RES(message->MSGDST.data(), nullptr, nullptr, &foreign) != rc::ok || !foreign)
    return rc::ok;
  if (options && options->elements) return to_transfer_form(message, *options);
  message->MSGFORM = form_needs_no_conversion;
  return rc::ok;
}

}  // namespace qel
