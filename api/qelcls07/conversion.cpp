// A transaction request or reply between nodes of unlike representation: the header by its template, the
// file list and the data with their descriptors, so that the receiver needs no template of its own.
#include <algorithm>
#include <cstring>
#include <vector>

#include "api/qelcls04/transfer.h"
#include "qel/core.h"
#include "qel/memory.h"
#include "qel/templates.h"
#include "qel/transaction.h"

namespace qel::transaction {
namespace {

using enum DataType;
using sql::transfer::Elements;

// The group's width counts the elements inside it, without the closing end: 8 + 2 + 5 + 1 + 4 + 12
// = 32. Encoding and decoding both take the header's layout from this list, so its order and types
// must follow TransactionHeader field by field. A field added there needs its element here and a
// new count.
Elements header_elements() {
  Elements elements{{1, group, 32}};
  for (int i = 0; i < 8; ++i) elements.push_back({1, u32, 4});
  elements.insert(elements.end(), {{1, i32, 4}, {1, i32, 4}});
  for (int i = 0; i < 5; ++i) elements.push_back({1, u16, 2});
  elements.push_back({1, u32, 4});
  for (int i = 0; i < 4; ++i) elements.push_back({1, characters, 1});
  elements.insert(elements.end(), {{9, characters, 1},
                                   {9, octets, 1},
                                   {3, characters, 1},
                                   {3, characters, 1},
                                   {9, characters, 1},
                                   {32, characters, 1},
                                   {9, characters, 1},
                                   {32, characters, 1},
                                   {32, characters, 1},
                                   {1, u16, 2},
                                   {1, i16, 2},
                                   {1, i16, 2},
                                   {0, end, 0}});
  return elements;
}

// Characters as one text field, in pieces of what a repeat can count.
Elements text_of(std::uint32_t length) {
  // The group's width is not known until the pieces are counted, so it starts as 0 and is set
  // after the loop. A length of 70000 gives pieces of 65535 and 4465 and a width of 2; a length of
  // 0 gives an empty group.
  Elements elements{{1, group, 0}};
  for (; length != 0; length -= std::min<std::uint32_t>(length, UINT16_MAX))
    elements.push_back(
        {static_cast<std::uint16_t>(std::min<std::uint32_t>(length, UINT16_MAX)), characters, 1});
  elements.front().width = static_cast<std::uint16_t>(elements.size() - 1);
  elements.push_back({0, end, 0});
  return elements;
}

// Gives a reference, so that one choice serves both to read the length and to store the converted
// one. Anything but a request selects the reply's length; both entry points have checked the
// direction's range before they ask.
U32& data_length(TransactionHeader& header, std::uint16_t direction) {
  return Conversion(direction) == Conversion::request ? header.request_length : header.reply_length;
}

// The data part, its length word first, never beyond MSGLEN.
ByteSpan data_part(MessageHeader& message) {
  const ByteView part = sql::transfer::data_part(message);
  return {const_cast<std::byte*>(part.data()), part.size()};
}

// The transfer size of data described by `elements`, with their descriptors.
Result described_size(const Elements& elements, std::uint32_t& size) {
  // No source and no target are passed: in this direction the elements alone determine the size.
  // On failure `size` stays 0.
  TemplateOptions options{.elements = elements.data(), .descriptors = 1};
  size = 0;
  if (const Result failure = QEL_GET_TBUF_SIZE(&options, Direction::encode, nullptr, nullptr)) return failure;
  size = options.produced;
  return rc::ok;
}

Result encode_described(const Elements& elements, const void* source, std::byte* target, std::uint32_t size) {
  // A size of 0 marks a part that is absent. TXEENCODERWA sizes only parts that have a length, so
  // an empty list or empty data get no descriptors either.
  if (size == 0) return rc::ok;
  TemplateOptions options{.elements = elements.data(), .descriptors = 1};
  return QEL_ENCODE(&options, source, target, size);
}

// Data in the transfer form with their descriptors, decoded without a template; a copy is decoded, for the
// codec rewrites the descriptors in place and reads no further than the block that holds them.
Result decode_described(ByteView source, std::vector<std::byte>& decoded) {
  decoded.clear();
  if (source.empty()) return rc::ok;
  const CorePtr<std::byte> copy = allocate<std::byte>(source.size());
  if (!copy) return rc::no_memory;
  std::memcpy(copy.get(), source.data(), source.size());
  // The first pass only measures: it walks the descriptors in the copy and tells how many bytes
  // they consume and how many the decoded data need.
  TemplateOptions options{.descriptors = 1};
  if (const Result failure = QEL_GET_TBUF_SIZE(&options, Direction::decode, copy.get(), nullptr))
    return failure;
  // The descriptors come with the message and may claim more than the part holds, so the claim is
  // checked before anything is decoded, and once more after the decoding.
  if (options.consumed > source.size()) return rc::bad_argument;
  decoded.resize(options.produced);
  if (decoded.empty()) return rc::ok;
  // Fresh options, so that the counts left by the measuring pass do not enter the second one.
  options = {.descriptors = 1};
  if (const Result failure =
          QEL_DECODE(&options, copy.get(), decoded.data(), static_cast<std::uint32_t>(decoded.size())))
    return failure;
  return options.consumed > source.size() ? rc::bad_argument : rc::ok;
}

// A message with the original's header and the data part `written`, which takes the original's place.
Result replace(MessageHeader*& message, ByteView written, bool in_transfer_form) {
  // The new message is built completely before the old one is freed, so a failure leaves the
  // caller's message as it was. Afterwards the caller's pointer names the new message, and
  // references to the old one, such as `original` and `received` in the two entry points, must not
  // be used again.
  Message converted;
  if (const Result failure = sql::transfer::message_of(*message, written, in_transfer_form, converted))
    return failure;
  QEL_FREEMAIN(message);
  message = converted.release();
  return rc::ok;
}

}  // namespace

extern "C" {

// Converts only when the partner's representation differs from the message's own. Sizes are
// computed first, then a header with the new sizes and the parts are written to a buffer, and the
// message is exchanged as the last step, so any earlier failure returns with the message
// unchanged.
Result TXEENCODERWA(ParameterBlock* block, MessageHeader** message, std::uint16_t direction) noexcept {
  if (!message || !*message || direction < 1 || direction > 2) return rc::bad_argument;
  MessageHeader& original = **message;
  const ByteSpan part = data_part(original);
  TransactionHeader header;
  if (part.size() < sizeof header) return rc::bad_argument;
  std::memcpy(&header, part.data(), sizeof header);
  const std::uint32_t length = data_length(header, direction), list = header.file_list_length;
  // Summed in 64 bits, for the lengths come from the message: a list of 0xFFFFFFF0 and data of
  // 0x20 bytes would add up to 0x10 in 32 bits and pass.
  if (std::uint64_t{sizeof header} + list + length > part.size()) return rc::bad_argument;

  // This node's own representation stands unless one of the branches below sets another. A request
  // goes by the name of its target, a reply by the directory entry of its destination.
  std::uint16_t other = own_representation;
  if (Conversion(direction) == Conversion::request) {
    const char* target = block && block->target ? block->target->name.get() : original.MSGDST.data();
    QEL_RESOLVE_RES(target, nullptr, &other, nullptr);
  } else {
    const DirectoryEntry* destination = original.MSGDSTCB;
    other = QEL_GETARCH(destination ? destination->place.get() : Place::node);
  }
  if (other == original.MSGARCH) {
    // Without the flag, TXEDECODERWA returns at once, so an unconverted message must not carry it.
    original.form.clear(FormFlag::transfer);
    return rc::ok;
  }
  const TemplateOptions* given = block ? block->work_area.get() : nullptr;
  const Elements data_template = text_of(length);
  // Null when the caller gave a template through the work area; otherwise the data count as plain
  // text of their length.
  const Elements* own_template = given && given->elements ? nullptr : &data_template;
  Elements from_caller;
  if (!own_template) {
    const TemplateElement* first = given->elements;
    // Copies the group element, as many elements as its width says, and the end: a width of 2
    // copies four elements. The caller's template must therefore start with a group that counts
    // its members.
    from_caller.assign(first, first + 2 + first->width);
  }
  const Elements& data_elements = own_template ? *own_template : from_caller;
  const Elements header_template = header_elements(), list_template = text_of(list);
  std::uint32_t header_size = 0, list_size = 0, data_size = 0;
  if (const Result failure = sql::transfer::transfer_size(header_template, header_size)) return failure;
  if (list != 0) {
    if (const Result failure = described_size(list_template, list_size)) return failure;
  }
  if (length != 0) {
    if (const Result failure = described_size(data_elements, data_size)) return failure;
  }
  // The header that travels holds transfer sizes, not local ones. With 200 bytes of header, 40 of
  // list and 30 of data, data_offset becomes 240 and total 270.
  TransactionHeader converted = header;
  converted.total = header_size + list_size + data_size;
  converted.header_length = header_size;
  converted.file_list_length = list_size;
  converted.data_offset = header_size + list_size;
  data_length(converted, direction) = data_size;

  std::vector<std::byte> written(converted.total);
  std::uint32_t produced = 0;
  if (const Result failure = sql::transfer::encode(header_template, &converted, written, produced))
    return failure;
  // In the local form the list follows the header directly and the data follow the list; the
  // source positions come from the lengths checked above, not from data_offset.
  const std::byte* list_source = part.data() + sizeof header;
  if (const Result failure =
          encode_described(list_template, list_source, written.data() + header_size, list_size))
    return failure;
  if (const Result failure = encode_described(data_elements, list_source + list,
                                              written.data() + header_size + list_size, data_size))
    return failure;
  return replace(*message, written, true);
}

Result TXEDECODERWA(MessageHeader** message, std::uint16_t direction) noexcept {
  if (!message || !*message || direction < 1 || direction > 2) return rc::bad_argument;
  MessageHeader& received = **message;
  // A message that is not in the transfer form is already local, and is kept as it is.
  if (!received.form.has(FormFlag::transfer)) return rc::ok;
  const ByteSpan part = data_part(received);
  TransactionHeader header;
  std::uint32_t consumed = 0;
  // The header goes first and by its template, for only its decoded lengths tell where the list
  // and the data lie.
  if (sql::transfer::decode(header_elements(), part, writable_bytes_of(header), consumed) != rc::ok)
    return rc::bad_argument;
  const std::uint64_t list_at = header.header_length, data_at = list_at + header.file_list_length,
                      end = data_at + data_length(header, direction);
  // The list may not start inside the bytes that the header took, and the data may not end beyond
  // the part. The positions are 64 bits wide, so their sum cannot wrap.
  if (list_at < consumed || end > part.size()) return rc::bad_argument;
  std::vector<std::byte> list, data;
  if (header.file_list_length != 0) {
    if (const Result failure = decode_described(part.subspan(list_at, header.file_list_length), list))
      return failure;
  }
  if (data_length(header, direction) != 0) {
    if (const Result failure = decode_described(part.subspan(data_at, data_length(header, direction)), data))
      return failure;
  }
  // Lengths and offset are set again from the decoded sizes, since the parts have lost their
  // descriptors and may have changed in size.
  header.header_length = sizeof header;
  header.file_list_length = static_cast<std::uint32_t>(list.size());
  header.data_offset = static_cast<std::uint32_t>(sizeof header + list.size());
  data_length(header, direction) = static_cast<std::uint32_t>(data.size());
  header.total = static_cast<std::uint32_t>(sizeof header + list.size() + data.size());
  std::vector<std::byte> written(header.total);
  std::memcpy(written.data(), &header, sizeof header);
  std::ranges::copy(list, written.begin() + sizeof header);
  std::ranges::copy(data, written.begin() + sizeof header + list.size());
  // The local form, with its flag clear, so that nobody converts it again.
  return replace(*message, written, false);
}

}  // extern "C"

}  // namespace qel::transaction
