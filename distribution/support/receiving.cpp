#include "distribution/support/receiving.h"

namespace qel::distribution {

Code code_of(const MessageHeader& message) {
  const ByteView data = message.data();
  return data.size() < sizeof(Code) ? Code() : *reinterpret_cast<const Code*>(data.data());
}

Result to_internal_data(Message& message) {
  if (!message->in_transfer_form()) return rc::ok;
  if (message->form.has(FormFlag::descriptors)) return decode_described(message);
  const Code code = code_of(*message);
  const Template* layout = template_for(code);
  if (!layout) return rc::ok;
  const bool block = code == code::member_block || code == code::file_block || code == code::delete_answer;
  const std::size_t size = message->data().size();
  Template whole = block ? Template().add<BlockHeader>() : *layout;
  if (block && size > sizeof(BlockHeader)) whole.add(DataType::octets, size - sizeof(BlockHeader));
  TemplateOptions options = whole.options();
  return to_internal_form(message, options);
}

}  // namespace qel::distribution
