#include "core/qelcls03/descriptors.h"

#include <algorithm>

#include "qel/memory.h"

namespace qel::codec {
namespace {

using enum DataType;

struct DescriptorBytes {
  char letter = 0;
  U16 count;
  U16 second;  // only its low byte for a decimal's scale
};

template <class Visit>
Result for_each_descriptor(const void* stream, Visit visit) {
  Source source(stream);
  const DescriptorReader reader(source);
  // The header is one element, and each group adds its elements for each repetition.
  std::int64_t expected = 1;
  for (bool header = true;; header = false) {
    const std::size_t position = source.position();
    Descriptor found;
    if (const Result failure = reader.read(source, found)) return failure;
    const TemplateElement& element = found.element;
    if (header && element.type != group) return rc::bad_stream;
    visit(position, element.type.get());
    if (element.type == end) return expected == 0 ? rc::ok : rc::unknown_data_type;
    if (--expected < 0) return rc::end_misplaced;
    if (is_decimal(element.type) || element.type == group) {
      if (const Result failure = check_element(element)) return failure;
    }
    if (element.type == group) expected += std::int64_t{element.repeat - (header ? 0 : 1)} * element.width;
    if (!source.take(found.data_length)) return rc::bad_stream;
  }
}

}  // namespace

Source::Source(const void* start) : start_(static_cast<const std::byte*>(start)), size_(UINT32_MAX) {
  if (const std::byte* limit = block_end(start)) size_ = limit > start_ ? limit - start_ : 0;
}

std::size_t descriptor_size(DataType type) {
  if (type == filler || type == end) return 1;
  if (type == group || type == string_field) return sizeof(DescriptorBytes);
  return is_decimal(type) ? sizeof(DescriptorBytes) - 1 : offsetof(DescriptorBytes, second);
}

std::string write_descriptor(const Descriptor& descriptor) {
  const TemplateElement& element = descriptor.element;
  const DataType type = element.type;
  DescriptorBytes bytes{letter_of(type), element.repeat, element.width};
  if (type == unconverted) bytes.count = element.width;
  if (type != end && !has_items(type) && transfer_width(type) != 0) bytes.count = descriptor.data_length;
  if (type == string_field) bytes.second = element.repeat;
  return std::string(as_text(bytes_of(bytes)).substr(0, descriptor_size(type)));
}

DescriptorReader::DescriptorReader(const Source& start)
    : lettered_(start.left() == 0 || *start.here() != static_cast<std::byte>(group)) {}

Result DescriptorReader::read(Source& source, Descriptor& descriptor) const {
  if (source.left() == 0) return rc::bad_stream;
  const auto first = std::to_integer<std::uint8_t>(*source.here());
  const auto type = lettered_ ? type_of_letter(static_cast<char>(first)) : DataType(first);
  if (!type || (*type != end && !is_known(*type))) return rc::bad_stream;
  const std::byte* start = source.take(descriptor_size(*type));
  if (!start) return rc::bad_stream;
  DescriptorBytes bytes;
  copy_bytes(writable_bytes_of(bytes), {start, descriptor_size(*type)});

  descriptor = {{bytes.count, *type, bytes.second}, *type == end ? 0 : bytes.count * transfer_width(*type)};
  TemplateElement& element = descriptor.element;
  if (*type == unconverted) element = {0, unconverted, bytes.count};
  if (*type == string_field) element = {bytes.second, string_field, 0};
  if (is_packed(*type))
    element.repeat = static_cast<std::uint16_t>(std::clamp(2 * bytes.count - 1, 0, UINT16_MAX));
  return rc::ok;
}

Result DescriptorReader::skip(Source& source, std::size_t count, Representation form, std::size_t& alignment,
                              int depth) const {
  if (depth > deepest_nesting) return rc::bad_width;
  while (count-- > 0) {
    Descriptor found;
    if (const Result failure = read(source, found)) return failure;
    const TemplateElement& element = found.element;
    if (element.type == end || !source.take(found.data_length)) return rc::bad_stream;
    if (element.repeat != 0) alignment = std::max(alignment, form.alignment(element.type.get()));
    if (element.type != group) continue;
    if (element.width == 0 || element.width > count) return rc::bad_width;
    count -= element.width;
    for (std::size_t round = 0; round < element.repeat; ++round) {
      if (const Result failure = skip(source, element.width, form, alignment, depth + 1)) return failure;
    }
  }
  return rc::ok;
}

Result check_stream(const void* stream) {
  return for_each_descriptor(stream, [](std::size_t, DataType) {});
}

Result rewrite_stream(void* stream) {
  if (const Result failure = check_stream(stream)) return failure;
  return for_each_descriptor(stream, [stream](std::size_t position, DataType type) {
    static_cast<std::byte*>(stream)[position] = static_cast<std::byte>(type);
  });
}

}  // namespace qel::codec
