// Checking, joining and rebuilding templates, and the node's table of system templates.
#include "core/qelcls03/descriptors.h"
#include "qel/memory.h"
#include "qel/segments.h"

namespace qel {
namespace {

using namespace codec;

constexpr TemplateElement end_element{0, DataType::end, 0};
constexpr std::uint16_t padding_word = 0xFFFF;

std::size_t size_of(const TemplateElement& header) { return (header.width + 2U) * sizeof(TemplateElement); }

// Writes the elements of a group's first repetition, and steps over the others.
Result rebuild(const DescriptorReader& reader, Source& source, std::span<TemplateElement> elements,
               int depth) {
  if (depth > deepest_nesting) return rc::bad_width;
  while (!elements.empty()) {
    Descriptor found;
    if (const Result failure = reader.read(source, found)) return failure;
    TemplateElement& element = elements.front() = found.element;
    elements = elements.subspan(1);
    if (element.type == DataType::end || !source.take(found.data_length)) return rc::bad_stream;
    if (element.type != DataType::group) {
      const bool has_own_width = is_decimal(element.type) || element.type == DataType::unconverted;
      if (!has_own_width) element.width = Representation().natural_width(element.type);
      continue;
    }
    if (element.width > elements.size()) return rc::bad_width;
    Result result = rebuild(reader, source, elements.first(element.width), depth + 1);
    std::size_t ignored = 1;
    for (std::size_t round = 1; round < element.repeat && result == rc::ok; ++round) {
      result = reader.skip(source, element.width, Representation(), ignored);
    }
    if (result != rc::ok) return result;
    elements = elements.subspan(element.width);
  }
  return rc::ok;
}

}  // namespace

Result QEL_VT(const TemplateElement* elements) noexcept {
  if (!elements) return rc::no_template;
  if (elements->type != DataType::group) return rc::header_not_a_group;
  for (const TemplateElement& element : elements_of(elements)) {
    if (element.type == DataType::end) return rc::bad_width;
    if (const Result failure = check_element(element)) return failure;
  }
  return elements[elements->width + 1].type == DataType::end ? rc::ok : rc::end_misplaced;
}

Result QEL_INIT_TEMPLATE(TemplateElement* elements) noexcept {
  if (!elements) return rc::bad_argument;
  elements[0] = {1, DataType::group, 0};
  elements[1] = end_element;
  return rc::ok;
}

Result QEL_CONCAT_TEMPLATE(TemplateElement* target, const TemplateElement* source, std::uint16_t capacity,
                           std::uint16_t* needed, TemplateElement** old_end) noexcept {
  if (!target || !source) return rc::bad_argument;
  if (target->type != DataType::group || source->type != DataType::group) return rc::header_not_a_group;
  TemplateElement* const end = target + target->width + 1;
  if (end->type != DataType::end || source[source->width + 1].type != DataType::end) return rc::end_misplaced;
  if (old_end) *old_end = end;
  const std::size_t size = size_of(*target) + size_of(*source);
  if (needed) *needed = std::min<std::size_t>(size, UINT16_MAX);
  if (size > capacity) return rc::reply_buffer_too_small;
  const std::uint16_t added = source->width + 1;
  QEL_MOVDATA(end, source, size_of(*source));
  target->width += added;
  return rc::ok;
}

Result QEL_RECREATE_TEMPLATE(void* stream, TemplateElement* elements, std::uint32_t capacity,
                             std::uint32_t* needed) noexcept {
  if (!stream) return rc::no_source;
  if (!elements) return rc::no_target;
  if (!needed) return rc::bad_descriptor_flag;
  if (const Result failure = rewrite_stream(stream)) return failure;
  Source source(stream), ahead(stream);
  const DescriptorReader reader(source);
  Descriptor header;
  reader.read(ahead, header);
  *needed = size_of(header.element);
  if (capacity < *needed) return rc::output_too_small;
  const std::size_t count = header.element.width + 1U;
  elements[count] = end_element;
  return rebuild(reader, source, {elements, count}, 0);
}

Result QEL_ISTA() noexcept {
  SharedDataSegment* shared = shared_data();
  if (!shared) return rc::core_not_running;
  auto* table = allocate<Far<SystemTemplate>>(shared->template_count * sizeof(Far<SystemTemplate>)).release();
  if (!table) return rc::no_memory;
  give_to_node(table);
  shared->template_table = table;

  auto* place = reinterpret_cast<std::byte*>(shared->template_area.get());
  for (std::size_t number = 0; number < shared->template_count; ++number) {
    while (number != 0 && *reinterpret_cast<const U16*>(place) == padding_word) place += sizeof(U16);
    auto* entry = reinterpret_cast<SystemTemplate*>(place);
    table[number] = entry;
    if (const Result failure = QEL_VT(entry->elements())) return failure;
    place += sizeof(SystemTemplate) + size_of(*entry->elements());
  }
  return rc::ok;
}

Result QEL_GSTP(std::uint16_t number, const SystemTemplate** entry) noexcept {
  const SharedDataSegment* shared = shared_data();
  if (!shared || shared->template_count == 0 || !shared->template_table) return rc::no_system_templates;
  if (number >= shared->template_count) return rc::no_such_template;
  *entry = shared->template_table.get()[number];
  return rc::ok;
}

}  // namespace qel
