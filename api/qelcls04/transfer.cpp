/*
 * Converts SQL requests, answers and status lists between the form used in memory and the transfer
 * form. Lists of template elements describe the fields: they come from a numbered system template,
 * a fixed table or a descriptor, and encode() and decode() pass them to the codec through run().
 * read_parts() takes a message's data part apart into Parts, write_parts() lays Parts out again in
 * either form, and message_of() puts the bytes into a message. Each list is a group, its elements
 * and an end element, and the group's width must match what lies between, so code that adds or
 * removes elements corrects it. Nothing is kept between calls.
 */
#include "api/qelcls04/transfer.h"

#include <algorithm>
#include <cstring>

#include "platform/core/node.h"
#include "qel/memory.h"
#include "qel/sql/msg.h"
#include "runtime/kernel/heap.h"

namespace qel::sql::transfer {
namespace {

using enum DataType;

// The width counts each element that follows, up to but without the end element; a nested group
// counts as its own header plus its contents.
constexpr TemplateElement group_of(std::uint16_t repeat, std::uint16_t elements) {
  return {repeat, group, elements};
}
constexpr TemplateElement end_element{0, end, 0};

// A row of status function 1, field by field.
constexpr TemplateElement connection_row[] = {
    {1, opaque32, 4},    {1, opaque32, 4},   {1, cleared32, 4},   {1, u16, 2},         {1, u16, 2},
    {1, u32, 4},         {1, u32, 4},        {1, u32, 4},         {1, u16, 2},         {1, u16, 2},
    {1, u16, 2},         {1, u16, 2},        {1, i32, 4},         {1, i32, 4},         {1, i32, 4},
    {1, u32, 4},         {1, i32, 4},        {1, i32, 4},         {1, opaque32, 4},    {1, i16, 2},
    {1, i16, 2},         {1, u16, 2},        {1, u16, 2},         {17, characters, 1}, {1, characters, 1},
    {17, characters, 1}, {1, characters, 1}, {17, characters, 1}, {1, characters, 1},  {17, characters, 1},
    {1, characters, 1},  {8, characters, 1}, {8, characters, 1},  {8, u8, 1},          {1, u32, 4},
    {28, characters, 1},
};
static_assert(std::size(connection_row) == 36);

// A repeat has 16 bits, so a longer gap is split: 70000 bytes become 65535 and 4465. No gap adds
// no element, since a repeat of 0 is not valid.
void add_filler(Elements& elements, std::uint32_t bytes) {
  while (bytes != 0) {
    const auto part = static_cast<std::uint16_t>(std::min<std::uint32_t>(bytes, UINT16_MAX));
    elements.push_back({part, filler, 1});
    bytes -= part;
  }
}

// The element of a value of `bytes` bytes, which the row's layout has placed already.
TemplateElement value_element(const DescriptorEntry& entry, std::uint32_t bytes) {
  const std::uint16_t base = type::base(entry.type);
  const auto repeat = static_cast<std::uint16_t>(bytes);
  if (base == type::decimal) {
    // Every byte holds two digits but the last, which holds the sign: the count of digits is odd.
    const auto digits = static_cast<std::uint16_t>(2 * bytes - 1);
    // The digits follow from the bytes, not from the declared precision: DECIMAL(6,2) takes 4
    // bytes and so has 7 digits. The scale is the high byte of the length, here 2, and is held to
    // the digit count.
    return {digits, raw_packed_decimal,
            static_cast<std::uint16_t>(std::min<std::uint16_t>(entry.length >> 8, digits))};
  }
  const bool number = base == type::floating || base == type::integer || base == type::smallint;
  if (number) {
    std::uint16_t kind = 0, width = 0, count = 0;
    QEL_DB_CHKTYPE(entry.type, repeat, &kind, &width, &count, entry.subtype);
    // A number is converted as one only if its type's width is the room that the layout gave it.
    // Otherwise it goes over as octets, which still cover exactly the placed bytes and keep the
    // following fields in step.
    if (width == bytes) return {count, DataType(kind), width};
    return {repeat, octets, 1};
  }
  std::uint16_t kind = 0, width = 0, count = 0;
  QEL_DB_CHKTYPE(entry.type, repeat, &kind, &width, &count, entry.subtype);
  return {count, DataType(kind), width};
}

// Works out the full size first and refuses a target that is too small before the codec writes
// anything. Both counts are 0 whenever the codec was not called, including for elements that
// describe no bytes.
Result run(const Elements& elements, Direction direction, const void* source, ByteSpan target,
           std::uint32_t& done, std::uint32_t& read) {
  done = read = 0;
  TemplateOptions options{.elements = elements.data()};
  std::uint32_t expected = 0;
  if (const Result failure = direction == Direction::encode ? transfer_size(elements, expected)
                                                            : internal_size(elements, expected))
    return failure;
  if (expected > target.size()) return rc::buffer_too_small;
  if (expected == 0) return rc::ok;
  // QEL_DECODE takes a source that is not const. Decoding is reached through decode() alone, which
  // passes a copy of its own, so the caller's bytes stay as they are.
  const Result result =
      direction == Direction::encode
          ? QEL_ENCODE(&options, source, target.data(), static_cast<std::uint32_t>(target.size()))
          : QEL_DECODE(&options, const_cast<void*>(source), target.data(),
                       static_cast<std::uint32_t>(target.size()));
  done = options.produced;
  read = options.consumed;
  return result;
}

}  // namespace

// The template is copied so that its repeat can be set. A repeat of 0 is raised to 1, so a caller
// with no rows must leave the group out instead of asking for 0.
Result system_elements(std::uint16_t number, Elements& elements, std::uint16_t repeat) {
  elements.clear();
  const SystemTemplate* entry = nullptr;
  if (const Result failure = QEL_GSTP(number, &entry)) return failure;
  const TemplateElement* element = entry->elements();
  // The header, the elements that its width counts, and the end element.
  const std::size_t count = 2u + element->width;
  elements.assign(element, element + count);
  elements.front().repeat = std::max<std::uint16_t>(repeat, 1);
  return rc::ok;
}

// The length must not be 0, as it becomes a repeat. read_parts() asks only for a text with a
// length, and write_parts() counts the ending zero.
Elements text_elements(std::uint16_t length) {
  return {group_of(1, 1), {length, characters, 1}, end_element};
}

Result status_elements(std::uint16_t names, Elements& elements) {
  if (const Result failure = system_elements(system_template::sql_status_request, elements)) return failure;
  // The names come last; without names they are left out, for a repeat of 0 is not valid.
  auto& listed = elements[elements.size() - 2];
  if (names == 0) {
    elements.erase(elements.end() - 2);
    // One element fewer lies in the group, and the codec would otherwise take the end element for
    // a member.
    elements.front().width = static_cast<std::uint16_t>(elements.front().width - 1);
    return rc::ok;
  }
  // The names form one run of characters, so the product of count and name size has to fit the
  // 16-bit repeat.
  if (names > UINT16_MAX / status_name_size) return rc::bad_argument;
  listed.repeat = static_cast<std::uint16_t>(names * status_name_size);
  return rc::ok;
}

// Two numbers come first, then the rows as a nested group. With rows the outer width is 2 numbers,
// 1 group header and 36 fields, so 39; without rows it stays 2 and no group is added.
Elements connection_rows_elements(std::uint16_t rows) {
  Elements elements{group_of(1, 2), {1, u16, 2}, {1, u16, 2}};
  if (rows != 0) {
    elements.front().width = 3 + std::size(connection_row);
    elements.push_back(group_of(rows, std::size(connection_row)));
    elements.insert(elements.end(), std::begin(connection_row), std::end(connection_row));
  }
  elements.push_back(end_element);
  return elements;
}

Result status_answer_elements(StatusFunction function, std::uint16_t rows, Elements& elements) {
  if (function == StatusFunction::connections) {
    elements = connection_rows_elements(rows);
    return rc::ok;
  }
  elements = {group_of(1, 2), {1, u16, 2}, {1, u16, 2}};
  if (rows != 0) {
    Elements row;
    if (const Result failure = system_elements(system_template::sql_database_row, row, rows)) return failure;
    // The row's group header goes in as a nested group, but its end element is left off, as one
    // end closes the whole list.
    elements.insert(elements.end(), row.begin(), row.end() - 1);
    elements.front().width = static_cast<std::uint16_t>(elements.size() - 1);
  }
  elements.push_back(end_element);
  return rc::ok;
}

// Describes one row without a gap, from offset 0 to the layout's length. The variable `at` is the
// offset reached so far, and whatever lies between it and the next field becomes filler. The
// group's width is set last, when the number of elements is known.
Result row_elements(const SqlDescriptor& descriptor, Elements& elements) {
  elements = {group_of(1, 0)};
  const RowLayout layout = lay_out(descriptor);
  std::uint32_t at = 0;
  for (std::uint16_t i = 0; i < descriptor.used; ++i) {
    const DescriptorEntry& entry = descriptor.entries()[i];
    if (entry.subtype > 1) return msg::bad_subtype;
    const Placed& placed = layout.variables[i];
    if (QEL_DB_CHKNULL(entry.type)) {
      // The gaps are unsigned differences, so this relies on the layout placing an indicator
      // before its data and the variables in ascending order. A field that ends at 7 with the next
      // at 8 gives one filler byte.
      add_filler(elements, placed.indicator - at);
      elements.push_back({1, i16, 2});
      at = placed.indicator + 2;
    }
    add_filler(elements, placed.data - at);
    // The length prefix is an element of its own, so it is converted as a number and not as part
    // of the text.
    if (placed.prefix == 2) elements.push_back({1, u16, 2});
    if (placed.prefix == 1) elements.push_back({1, u8, 1});
    if (placed.bytes > UINT16_MAX / 2) return rc::bad_argument;
    if (placed.bytes != 0) elements.push_back(value_element(entry, placed.bytes));
    at = placed.data + placed.prefix + placed.bytes;
  }
  // Filler up to the row's full length keeps the described size equal to the distance from one row
  // to the next.
  add_filler(elements, layout.length - at);
  if (elements.size() - 1 > UINT16_MAX) return rc::bad_argument;
  elements.front().width = static_cast<std::uint16_t>(elements.size() - 1);
  elements.push_back(end_element);
  return rc::ok;
}

namespace {

// What the conversion in `direction` produces.
Result size_of(const Elements& elements, Direction direction, std::uint32_t& size) {
  TemplateOptions options{.elements = elements.data()};
  size = 0;
  // No data are passed, so the size follows from the elements alone. What an encoding produces can
  // be less, which is why callers cut their buffers to the produced count.
  if (const Result failure = QEL_GET_TBUF_SIZE(&options, direction, nullptr, nullptr)) return failure;
  size = options.produced;
  return rc::ok;
}

}  // namespace

Result transfer_size(const Elements& elements, std::uint32_t& size) {
  return size_of(elements, Direction::encode, size);
}

Result internal_size(const Elements& elements, std::uint32_t& size) {
  return size_of(elements, Direction::decode, size);
}

// Only an address is passed for the source, so the caller must make sure that as many bytes lie
// there as the elements describe.
Result encode(const Elements& elements, const void* source, ByteSpan target, std::uint32_t& produced) {
  std::uint32_t read = 0;
  return run(elements, Direction::encode, source, target, produced, read);
}

// The target is cleared first, so bytes that the codec does not reach are zero. The consumed count
// stays 0 on failure; on success it tells where the next item in the source begins.
Result decode(const Elements& elements, ByteView source, ByteSpan target, std::uint32_t& consumed) {
  consumed = 0;
  std::ranges::fill(target, std::byte{0});
  // The codec reads no further than the core block that holds its source: a copy of just what may be read.
  const CorePtr<std::byte> copy = allocate<std::byte>(std::max<std::size_t>(source.size(), 1));
  if (!copy) return rc::no_memory;
  if (!source.empty()) std::memcpy(copy.get(), source.data(), source.size());
  std::uint32_t produced = 0, read = 0;
  if (const Result failure = run(elements, Direction::decode, copy.get(), target, produced, read))
    return failure;
  // An empty source still gets a block of one byte, so the count read is held against the true
  // size: 1 byte read out of 0 is refused.
  if (read > source.size()) return rc::bad_argument;
  consumed = read;
  return rc::ok;
}

// The view begins at the length field and includes it, so the offsets in a SqlHeader count from
// its start. It is empty both for a message without data and for one too short to hold that field.
ByteView data_part(const MessageHeader& message) {
  const std::uint32_t start = message.MSGDATAOFF;
  if (start == 0 || message.MSGLEN < start + sizeof(DataPartLength)) return {};
  return {reinterpret_cast<const std::byte*>(&message) + start,
          message.data().size() + sizeof(DataPartLength)};
}

namespace {

// The bytes from `offset` to the end of the data part, or nothing when the offset lies beyond it.
std::optional<ByteView> from(ByteView part, std::uint32_t offset) {
  // An offset equal to the size gives an empty view, not nothing; only one beyond it is refused.
  if (offset > part.size()) return std::nullopt;
  return part.subspan(offset);
}

template <class Record>
Result decode_record(std::uint16_t number, ByteView part, std::uint32_t offset, Record& record,
                     std::uint32_t& consumed) {
  consumed = 0;
  const auto source = from(part, offset);
  if (!source) return rc::bad_argument;
  Elements elements;
  if (const Result failure = system_elements(number, elements)) return failure;
  return decode(elements, *source, writable_bytes_of(record), consumed);
}

// Appends the record: the buffer grows by the greatest size and is cut to what was produced.
// Growing may move the bytes, so callers remember offsets, not pointers. After a failure the tail
// is unfinished and the buffer must not be used.
template <class Record>
Result encode_record(std::uint16_t number, const Record& record, std::vector<std::byte>& written) {
  Elements elements;
  if (const Result failure = system_elements(number, elements)) return failure;
  std::uint32_t size = 0, produced = 0;
  if (const Result failure = transfer_size(elements, size)) return failure;
  const std::size_t at = written.size();
  written.resize(at + size);
  if (const Result failure = encode(elements, &record, ByteSpan(written).subspan(at), produced))
    return failure;
  written.resize(at + produced);
  return rc::ok;
}

Result entry_elements(const TemplateElement* entry, std::uint16_t entries, Elements& elements) {
  if (!entry) return system_elements(system_template::sql_descriptor_entry, elements, entries);
  if (entry->type != group) return rc::bad_argument;
  elements.assign(entry, entry + 2 + entry->width);
  elements.front().repeat = 1;
  // The caller's template is measured with a repeat of 1. It must give exactly one
  // DescriptorEntry, or the second and later entries would land off their places in the
  // descriptor.
  std::uint32_t size = 0;
  if (const Result failure = internal_size(elements, size)) return failure;
  if (size != sizeof(DescriptorEntry) || elements.back().type != end) return rc::bad_argument;
  elements.front().repeat = entries;
  return rc::ok;
}

// Builds the descriptor in parts.descriptor and returns in `end` the offset just behind its
// entries, which read_parts() compares with the start of the data.
Result read_descriptor(ByteView part, const SqlHeader& header, const TemplateElement* entry, Parts& parts,
                       std::uint32_t& end) {
  SqlDescriptor head;
  std::uint32_t consumed = 0;
  if (decode_record(system_template::sql_descriptor_header, part, header.descriptor, head, consumed))
    return rc::bad_argument;
  end = header.descriptor + consumed;
  parts.descriptor.assign(descriptor_size(head.used), std::byte{0});
  if (head.used != 0) {
    Elements entries;
    if (const Result failure = entry_elements(entry, head.used, entries)) return failure;
    const auto source = from(part, end);
    if (!source) return rc::bad_argument;
    if (decode(entries, *source, ByteSpan(parts.descriptor).subspan(sizeof(SqlDescriptor)), consumed))
      return rc::bad_argument;
    end += consumed;
  }
  // Size and provided count describe the buffer built here, whatever the message said. The head
  // must be in place before QEL_DB_SETVAR is given the descriptor.
  head.size = static_cast<std::uint32_t>(parts.descriptor.size());
  head.provided = head.used;
  std::memcpy(parts.descriptor.data(), &head, sizeof head);
  auto& descriptor = *reinterpret_cast<SqlDescriptor*>(parts.descriptor.data());
  QEL_DB_SETVAR(&descriptor, 0, sizeof(DescriptorEntry));
  return rc::ok;
}

Result read_rows(ByteView part, std::uint32_t offset, std::uint32_t rows, Parts& parts) {
  const auto& descriptor = *reinterpret_cast<const SqlDescriptor*>(parts.descriptor.data());
  Elements row;
  if (row_elements(descriptor, row) != rc::ok) return rc::bad_argument;
  const std::uint32_t length = lay_out(descriptor).length;
  auto source = from(part, offset);
  if (!source) return rc::bad_argument;
  // The product is taken in 64 bits so that it cannot wrap, and checked before any room is made: 3
  // rows of 30000 bytes exceed 65535 and are refused.
  if (std::uint64_t{rows} * length > UINT16_MAX) return rc::buffer_too_small;
  parts.data.assign(std::size_t{rows} * length, std::byte{0});
  // Rows stand back to back in the source, so each starts where the one before stopped reading.
  // Rows of length 0 need no decoding.
  for (std::uint32_t i = 0; i < rows && length != 0; ++i) {
    std::uint32_t consumed = 0;
    if (decode(row, *source, ByteSpan(parts.data).subspan(std::size_t{i} * length, length), consumed))
      return rc::bad_argument;
    *source = source->subspan(consumed);
  }
  return rc::ok;
}

}  // namespace

// Takes the parts in a fixed order: the control block has to come before the rows, as it gives an
// answer's row count. An offset of 0 is the header's own place and so means that a part is absent.
// On failure, parts may be half filled.
Result read_parts(const MessageHeader& message, Kind kind, Parts& parts, const TemplateElement* entry) {
  parts = {};
  const ByteView part = data_part(message);
  std::uint32_t consumed = 0;
  if (part.empty() || decode_record(system_template::sql_header, part, 0, parts.header, consumed))
    return rc::bad_argument;
  const SqlHeader& header = parts.header;
  if (header.length != part.size()) return rc::bad_argument;
  if (header.text_length != 0) {
    const auto source = from(part, header.text);
    if (header.text == 0 || !source || source->size() < header.text_length) return rc::bad_argument;
    std::string text(header.text_length, '\0');
    if (decode(text_elements(header.text_length), source->first(header.text_length),
               std::as_writable_bytes(std::span(text)), consumed))
      return rc::bad_argument;
    // The text ends at its first zero: the 7 bytes of "COMMIT" and its zero give 6 characters. A
    // text without a zero is kept whole.
    parts.text = text.substr(0, text.find('\0'));
  }
  if (header.communication != 0) {
    parts.communication.emplace();
    if (decode_record(system_template::sql_communication_area, part, header.communication,
                      *parts.communication, consumed))
      return rc::bad_argument;
  }
  if (header.result_control != 0) {
    parts.control.emplace();
    if (decode_record(system_template::sql_result_control, part, header.result_control, *parts.control,
                      consumed))
      return rc::bad_argument;
  }
  if (header.descriptor == 0) return rc::ok;
  std::uint32_t end = 0;
  if (const Result failure = read_descriptor(part, header, entry, parts, end)) return failure;
  // The descriptor's entries end where the data begin: a count that reaches beyond them does not hold.
  if (header.data != 0 && header.data < end) return rc::bad_argument;
  const bool described = reinterpret_cast<const SqlDescriptor*>(parts.descriptor.data())->used != 0;
  if (kind == Kind::request && described && header.data == 0) return rc::bad_argument;
  // A request carries one row, its host variables. An answer carries the row count of its control
  // block, or none without such a block.
  const std::uint32_t rows = kind == Kind::request ? 1 : parts.control ? parts.control->row_count.get() : 0;
  if (header.data == 0 || rows == 0) return rc::ok;
  return read_rows(part, header.data, rows, parts);
}

// Lays the parts out behind room kept for the header, which is filled in last because its offsets
// and length are known only then. Offsets count from the start of `written` in transfer form;
// otherwise `base` is added to them.
Result write_parts(const Parts& parts, Kind kind, bool in_transfer_form, std::uint32_t base,
                   std::vector<std::byte>& written) {
  written.assign(sizeof(SqlHeader), std::byte{0});
  SqlHeader header = parts.header;
  // The old offsets belong to the message that the parts were read from. A part that is not
  // written keeps 0, which read_parts() takes as absent.
  header.text = header.descriptor = header.data = header.communication = header.result_control = 0;
  header.text_length = 0;
  const std::uint32_t offset_base = in_transfer_form ? 0 : base;
  const auto here = [&] { return static_cast<std::uint32_t>(offset_base + written.size()); };
  const auto put = [&](ByteView bytes) { written.insert(written.end(), bytes.begin(), bytes.end()); };
  // Counts from the start of `written`, not from `base`, so alignment in memory also depends on
  // where the bytes are placed later.
  const auto pad_to = [&](std::size_t boundary) {
    while ((written.size() % boundary) != 0) written.push_back(std::byte{0});
  };
  std::uint32_t produced = 0;
  if (!parts.text.empty()) {
    const std::string text = parts.text + '\0';
    if (text.size() > UINT16_MAX) return rc::bad_argument;
    header.text = here();
    header.text_length = static_cast<std::uint16_t>(text.size());
    if (in_transfer_form) {
      const std::size_t at = written.size();
      written.resize(at + text.size());
      if (const Result failure =
              encode(text_elements(header.text_length), text.data(), ByteSpan(written).subspan(at), produced))
        return failure;
      // The encoded text may differ in length from the original, and the header must give the
      // encoded one.
      written.resize(at + produced);
      header.text_length = static_cast<std::uint16_t>(produced);
    } else {
      put(std::as_bytes(std::span(text)));
    }
    pad_to(4);
  }
  const auto add = [&](std::uint16_t number, const auto& record, U32& offset) {
    offset = here();
    if (in_transfer_form) return encode_record(number, record, written);
    put(bytes_of(record));
    return rc::ok;
  };
  if (parts.communication) {
    if (const Result failure =
            add(system_template::sql_communication_area, *parts.communication, header.communication))
      return failure;
  }
  if (parts.control) {
    ResultControl control = *parts.control;
    if (kind == Kind::answer && !in_transfer_form) {
      const std::size_t total = parts.descriptor.size() + parts.data.size();
      if (total > UINT16_MAX) return rc::buffer_too_small;
      // In an answer the rows follow the descriptor directly, so the total is the plain sum of
      // both; padding here would make it wrong, and only a request is padded before its data.
      control.total_size = static_cast<std::uint16_t>(parts.descriptor.empty() ? 0 : total);
    }
    if (const Result failure = add(system_template::sql_result_control, control, header.result_control))
      return failure;
  }
  if (!parts.descriptor.empty()) {
    const auto& descriptor = *reinterpret_cast<const SqlDescriptor*>(parts.descriptor.data());
    header.descriptor = here();
    if (in_transfer_form) {
      if (const Result failure = encode_record(system_template::sql_descriptor_header, descriptor, written))
        return failure;
      Elements entries;
      if (descriptor.used != 0) {
        if (const Result failure =
                system_elements(system_template::sql_descriptor_entry, entries, descriptor.used))
          return failure;
        std::uint32_t size = 0;
        if (const Result failure = transfer_size(entries, size)) return failure;
        const std::size_t at = written.size();
        written.resize(at + size);
        if (const Result failure =
                encode(entries, descriptor.entries(), ByteSpan(written).subspan(at), produced))
          return failure;
        written.resize(at + produced);
      }
    } else {
      put(parts.descriptor);
    }
    const RowLayout layout = lay_out(descriptor);
    if (!in_transfer_form && kind == Kind::request) pad_to(layout.boundary);
    // Set even when no rows follow; it is then the end of what has been written.
    header.data = here();
    if (in_transfer_form && layout.length != 0 && !parts.data.empty()) {
      Elements row;
      if (const Result failure = row_elements(descriptor, row)) return failure;
      std::uint32_t size = 0;
      if (const Result failure = transfer_size(row, size)) return failure;
      // Takes whole rows only: with a length of 40, 100 bytes give two rows and the last 20 are
      // left out. The check for length 0 above keeps this loop from running forever.
      for (std::size_t at = 0; at + layout.length <= parts.data.size(); at += layout.length) {
        const std::size_t end = written.size();
        written.resize(end + size);
        if (const Result failure =
                encode(row, parts.data.data() + at, ByteSpan(written).subspan(end), produced))
          return failure;
        written.resize(end + produced);
      }
    } else {
      put(parts.data);
    }
  }
  if (written.size() > UINT32_MAX / 2) return rc::bad_argument;
  header.length = static_cast<std::uint32_t>(written.size());
  if (in_transfer_form) {
    std::vector<std::byte> encoded;
    if (const Result failure = encode_record(system_template::sql_header, header, encoded)) return failure;
    // Overwrites the room kept at the front, so the encoded header must not be longer than
    // SqlHeader, or it would run into the first part.
    std::ranges::copy(encoded, written.begin());
  } else {
    std::memcpy(written.data(), &header, sizeof header);
  }
  return rc::ok;
}

Result message_of(const MessageHeader& model, ByteView written, bool in_transfer_form, Message& message) {
  if (written.size() < sizeof(DataPartLength)) return rc::bad_argument;
  // The bytes in `written` begin with the length field, which the new message's size does not
  // count as data, so it is taken off here and copied over with the rest.
  message = with_new_data(model, written.size() - sizeof(DataPartLength));
  if (!message) return rc::no_memory;
  std::memcpy(reinterpret_cast<std::byte*>(message.get()) + message->MSGDATAOFF, written.data(),
              written.size());
  // The receiver's own from now on, whoever made the model.
  kernel::prefix_of(message.get()).maker = platform::this_process();
  message->form.set(FormFlag::transfer, in_transfer_form);
  message->form.clear(FormFlag::descriptors);
  return rc::ok;
}

// Decodes twice from the same start: first only the row count, then the whole answer with elements
// built for that count. The result begins with a length field that counts itself.
Result local_status_answer(StatusFunction function, ByteView data, std::vector<std::byte>& local) {
  local.clear();
  Elements elements;
  U16 rows;
  std::uint32_t consumed = 0, size = 0;
  if (const Result failure = system_elements(system_template::sql_status_count, elements)) return failure;
  if (decode(elements, data, writable_bytes_of(rows), consumed) != rc::ok) return rc::bad_argument;
  // What a function-0 answer may carry is taken as connection rows.
  if (function != StatusFunction::database) function = StatusFunction::connections;
  if (const Result failure = status_answer_elements(function, rows, elements)) return failure;
  // A count that the data cannot hold asks for no room.
  std::uint32_t carried = 0;
  // Checked before the buffer is sized, so a count of 65535 in a short answer is refused without
  // reserving room for its rows.
  if (transfer_size(elements, carried) != rc::ok || carried > data.size()) return rc::bad_argument;
  if (const Result failure = internal_size(elements, size)) return failure;
  local.resize(sizeof(DataPartLength) + size);
  const auto length = static_cast<std::uint32_t>(local.size());
  std::memcpy(local.data(), &length, sizeof length);
  if (decode(elements, data, ByteSpan(local).subspan(sizeof(DataPartLength)), consumed) != rc::ok)
    return rc::bad_argument;
  return rc::ok;
}

// The old answer serves as the model and is freed only once the new one is complete, so a failure
// leaves both pointers as they were. Both must then change, since the ICB would otherwise keep the
// address of a freed message.
Result replace_answer(ICB& icb, MessageHeader*& answer, ByteView written) {
  Message local;
  if (const Result failure = message_of(*answer, written, false, local)) return failure;
  QEL_FREEMAIN(answer);
  answer = local.release();
  icb.answer = answer;
  return rc::ok;
}

}  // namespace qel::sql::transfer
