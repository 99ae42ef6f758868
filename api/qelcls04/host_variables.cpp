// Host variables: what each type is, where its indicator and value lie in a row, and what a NULL sends.
#include <algorithm>
#include <cstring>

#include "api/qelcls04/layout.h"
#include "api/qelcls04/transfer.h"
#include "qel/memory.h"
#include "qel/sql/msg.h"
#include "qel/templates.h"

namespace qel::sql {
namespace {

// What layout, checking and template building need to know of one type.
struct TypeTraits {
  std::uint16_t code;  // the not-nullable one
  // Bytes of the length field ahead of the value, which the value's own length does not include.
  std::uint8_t prefix;
  // A word is four bytes in the wide layout and two in the narrow one, where it equals even.
  enum class Align : std::uint8_t { none, even, word } align;
  std::uint8_t element_type;  // in a row template; characters may become bytes
  // What QEL_DB_DEFTYPE writes as the value.
  enum class Fill : std::uint8_t { blanks, zeros, decimal } fill;
};

using A = TypeTraits::Align;
using F = TypeTraits::Fill;

// The element types of the template codec.
enum Element : std::uint8_t {
  characters = 1,
  small_integer = 3,
  integer = 5,
  float4 = 6,
  float8 = 7,
  bytes = 8,
  byte_length = 11,
  terminated = 20,
  packed = 23,
  unknown = 28,
};

// One row for each supported type, under its not-nullable code. A code without a row has no
// prefix, a boundary of 1 and no indicator, and QEL_DB_VALTYPE refuses it.
constexpr TypeTraits traits_table[] = {
    {type::date, 0, A::none, characters, F::blanks},
    {type::time, 0, A::none, characters, F::blanks},
    {type::timestamp, 0, A::none, characters, F::blanks},
    {type::varchar, 2, A::even, characters, F::blanks},
    {type::fixed_char, 0, A::none, characters, F::blanks},
    {type::long_varchar, 2, A::even, characters, F::blanks},
    {type::terminated_char, 0, A::none, terminated, F::zeros},
    {type::vargraphic, 2, A::even, bytes, F::zeros},
    {type::fixed_graphic, 0, A::even, bytes, F::zeros},
    {type::long_vargraphic, 2, A::even, bytes, F::zeros},
    {type::short_string, 1, A::none, characters, F::blanks},
    {type::floating, 0, A::word, float8, F::zeros},
    {type::decimal, 0, A::none, packed, F::decimal},
    {type::integer, 0, A::word, integer, F::zeros},
    {type::smallint, 0, A::even, small_integer, F::zeros},
};

// Nullable and not-nullable codes of a type find the same row, because the code is reduced to its
// base first. Null for an unknown type.
const TypeTraits* traits_of(std::uint16_t code) {
  const auto found = std::ranges::find(traits_table, type::base(code), &TypeTraits::code);
  return found == std::end(traits_table) ? nullptr : found;
}

bool is_graphic(std::uint16_t code) {
  const std::uint16_t base = type::base(code);
  return base == type::vargraphic || base == type::fixed_graphic || base == type::long_vargraphic;
}

}  // namespace

// The size of the value alone, without prefix or indicator. A graphic length counts two-byte
// characters, so 10 gives 20 bytes, and a decimal length is not a size at all but precision and
// scale.
std::uint32_t value_bytes(std::uint16_t code, std::uint16_t length) {
  if (is_graphic(code)) return 2u * length;
  if (type::base(code) == type::decimal) return decimal_bytes(length);
  return length;
}

// Two digits to a byte, with half a byte for the sign: 0x0205 is precision 5 and scale 2, which
// takes 5 / 2 + 1 = 3 bytes. Taking the greater of the two gives the same size when they come in
// the opposite order, as in 0x0502.
std::uint32_t decimal_bytes(std::uint16_t length) {
  const std::uint8_t precision = length & 0xFF, scale = length >> 8;
  return std::max(precision, scale) / 2u + 1;
}

// Places the variables one behind the other, each as padding, indicator if nullable, padding,
// prefix and value. A nullable varchar of length 5 has its indicator at 0 and its data at 2, and
// ends at 9. An integer behind it goes to 10 in the narrow layout and to 12 in the wide one, which
// makes rows of 14 and 16 bytes. Entries are entry_size apart, which may be more than a
// DescriptorEntry.
RowLayout lay_out(const SqlDescriptor& descriptor, std::uint16_t entry_size, bool wide) {
  RowLayout layout;
  const auto* entry = reinterpret_cast<const std::byte*>(descriptor.entries());
  for (std::uint16_t i = 0; i < descriptor.used; ++i, entry += entry_size) {
    const auto& variable = *reinterpret_cast<const DescriptorEntry*>(entry);
    std::uint16_t indicator_pad = 0, data_pad = 0, prefix = 0;
    const bool nullable = QEL_DB_ALIGN(variable.type, layout.length, variable.length, wide, &indicator_pad,
                                       &data_pad, &prefix) != 0;
    Placed placed;
    if (nullable) {
      placed.indicator = layout.length + indicator_pad;
      layout.length += indicator_pad + 2;
    }
    layout.length += data_pad;
    // The data offset is that of the length prefix where there is one, not of the first character.
    placed.data = layout.length;
    placed.prefix = prefix;
    placed.bytes = value_bytes(variable.type, variable.length);
    layout.length += prefix + placed.bytes;
    layout.boundary = std::max(layout.boundary, QEL_DB_BOUNDARY(variable.type, variable.length, wide));
    layout.variables.push_back(placed);
  }
  // Rounded up to the strictest boundary in the row, so that a row following directly is aligned
  // too: 9 bytes at boundary 2 become 10.
  layout.length = (layout.length + layout.boundary - 1) / layout.boundary * layout.boundary;
  return layout;
}

extern "C" {

// An unknown type is not nullable, whatever its nullable bit says.
std::uint16_t QEL_DB_CHKNULL(std::uint16_t code) noexcept {
  return traits_of(code) && (code & type::nullable) != 0 ? 1 : 0;
}

std::uint16_t QEL_DB_PREFIX(std::uint16_t code) noexcept {
  const TypeTraits* traits = traits_of(code);
  return traits ? traits->prefix : 0;
}

// The alignment that the variable asks of the whole row. The two-byte indicator raises it to 2 for
// nullable types that need none themselves.
std::uint16_t QEL_DB_BOUNDARY(std::uint16_t code, std::uint16_t, std::uint16_t wide) noexcept {
  const TypeTraits* traits = traits_of(code);
  if (!traits) return 1;
  const bool nullable = QEL_DB_CHKNULL(code) != 0;
  switch (traits->align) {
    case A::word:
      return wide ? 4 : 2;
    case A::even:
      // A fixed graphic value begins at an even offset, but asks no more of its row than its indicator.
      if (traits->code != type::fixed_graphic) return 2;
      break;
    case A::none:
      break;
  }
  return nullable ? 2 : 1;
}

Result QEL_DB_VALTYPE(std::uint16_t code, std::uint16_t representation) noexcept {
  const TypeTraits* traits = traits_of(code);
  if (!traits) return msg::bad_host_type;
  // A short string is accepted in own_representation alone. QEL_DB_CHKDATA passes 0 as the
  // representation when it has no conversion area.
  if (traits->code == type::short_string && representation != own_representation) return msg::bad_host_type;
  return rc::ok;
}

// Describes the value as a template element: a character value of 20 bytes has count 1 and repeat
// 20, an integer count 4 and repeat 1. The result is the repeat, and an unknown type gives 0. Any
// of the output pointers may be null.
std::uint16_t QEL_DB_CHKTYPE(std::uint16_t code, std::uint16_t bytes_long, std::uint16_t* element_type,
                             std::uint16_t* element_count, std::uint16_t* element_repeat,
                             std::uint16_t subtype) noexcept {
  const TypeTraits* traits = traits_of(code);
  std::uint16_t kind = unknown, count = 0, repeat = 0;
  if (traits) {
    kind = traits->element_type;
    count = 1;
    repeat = bytes_long;
    switch (traits->code) {
      case type::varchar:
      case type::fixed_char:
      case type::long_varchar:
        if ((subtype & 1) != 0) kind = bytes;
        break;
      case type::floating:
        repeat = 1;
        if (bytes_long == 4) kind = float4;
        // The count follows the choice of element: 4 bytes for float4, and 8 for a float of any
        // other length.
        count = bytes_long == 4 ? 4 : 8;
        break;
      case type::integer:
        repeat = 1, count = 4;
        break;
      case type::smallint:
        repeat = 1, count = 2;
        break;
      default:
        break;
    }
  }
  if (element_type) *element_type = kind;
  if (element_count) *element_count = count;
  if (element_repeat) *element_repeat = repeat;
  return repeat;
}

// Gives the two paddings for a variable that would start at `offset`. The indicator's own two
// bytes are in neither, so the caller adds them, as lay_out does. For a nullable integer at offset
// 5 the indicator pad is 1 and the value would start at 8, so the data pad is 0.
std::uint16_t QEL_DB_ALIGN(std::uint16_t code, std::uint32_t offset, std::uint16_t, std::uint16_t wide,
                           std::uint16_t* indicator_pad, std::uint16_t* data_pad,
                           std::uint16_t* prefix) noexcept {
  std::uint16_t before_indicator = 0, before_data = 0;
  const bool nullable = QEL_DB_CHKNULL(code) != 0;
  if (nullable) {
    if (offset % 2 != 0) before_indicator = 1;
    // The data padding counts from behind the indicator. That position is even, so a nullable
    // value needs more padding only for a word in the wide layout: from offset 0 it is 2.
    offset += before_indicator + 2;
  }
  const std::uint16_t boundary = wide ? 4 : 2;
  // These cases repeat the alignment column of traits_table, so a type added there with an
  // alignment needs its case here as well.
  switch (type::base(code)) {
    case type::varchar:
    case type::long_varchar:
    case type::vargraphic:
    case type::fixed_graphic:
    case type::long_vargraphic:
    case type::smallint:
      before_data = offset % 2;
      break;
    case type::floating:
    case type::integer:
      // The outer remainder turns a full boundary into 0 for an offset that is already aligned:
      // with boundary 4, offset 8 gives 0 and offset 9 gives 3.
      before_data = static_cast<std::uint16_t>((boundary - offset % boundary) % boundary);
      break;
    default:
      break;
  }
  if (indicator_pad) *indicator_pad = before_indicator;
  if (data_pad) *data_pad = before_data;
  if (prefix) *prefix = QEL_DB_PREFIX(code);
  return nullable ? 1 : 0;
}

// Checks each entry, then lays out the row and, for an active area, builds its row template. It
// also writes to its input: decimal lengths may be reordered and area->graphic is set, even if a
// later entry is refused.
Result QEL_DB_CHKDATA(SqlDescriptor* descriptor, ConversionArea* area, LayoutKind kind,
                      std::uint32_t* row_length, std::uint16_t* prefixed, std::uint16_t* boundary) noexcept {
  // Set before the first check, so that a refused call leaves 0, 0 and 1 and no stale values.
  if (row_length) *row_length = 0;
  if (prefixed) *prefixed = 0;
  if (boundary) *boundary = 1;
  if (!descriptor) return rc::bad_argument;
  // An area that names an entry size also selects the wide layout. Without one the entries are 46
  // bytes apart and the layout is narrow.
  const std::uint16_t entry_size = area && area->entry_size != 0 ? area->entry_size.get() : 46;
  const bool wide = area && area->entry_size != 0;
  if (area) area->graphic = 0;
  auto* entry = reinterpret_cast<std::byte*>(descriptor->entries());
  bool any_prefix = false;
  for (std::uint16_t i = 0; i < descriptor->used; ++i, entry += entry_size) {
    auto& variable = *reinterpret_cast<DescriptorEntry*>(entry);
    if (variable.subtype > 1) return msg::bad_subtype;
    if (kind == LayoutKind::input) {
      if (const Result refused = QEL_DB_VALTYPE(variable.type, area ? area->representation.get() : 0))
        return refused;
    }
    if (type::base(variable.type) == type::decimal) {
      const std::uint8_t precision = variable.length & 0xFF, scale = variable.length >> 8;
      // Puts the greater byte low, where the precision belongs: 0x0502 becomes 0x0205. It happens
      // before the layout and the template, which read the same descriptor.
      if (scale > precision) variable.length = static_cast<std::uint16_t>(scale | precision << 8);
    }
    if (is_graphic(variable.type) && area) area->graphic = 1;
    // On input the indicator tells whether the value is NULL, so a nullable variable must point to
    // one.
    if (kind == LayoutKind::input && QEL_DB_CHKNULL(variable.type) && !variable.indicator)
      return msg::no_indicator;
    // An indicator counts here as well as a length prefix, so a nullable integer sets it too.
    if (QEL_DB_CHKNULL(variable.type) || QEL_DB_PREFIX(variable.type) != 0) any_prefix = true;
  }
  const RowLayout layout = lay_out(*descriptor, entry_size, wide);
  if (area && area->active != 0 && descriptor->used != 0) {
    transfer::Elements row;
    if (const Result refused = transfer::row_elements(*descriptor, row)) return refused;
    const std::size_t needed = row.size() * sizeof(TemplateElement);
    // The size is kept in 16 bits below, so a larger template is refused.
    if (needed > UINT16_MAX) return rc::bad_argument;
    // Kept for the next request of the area, and allocated anew only when it grows.
    if (needed > area->row_template_size) {
      if (area->row_template) QEL_FREEMAIN(area->row_template.get());
      // Cleared before the allocation: if that fails, the area must not keep a pointer to the
      // freed block, which QEL_DBDT_FREE would free again.
      area->row_template = nullptr;
      area->row_template_size = 0;
      void* block = nullptr;
      if (const Result failure = QEL_GETMAIN(MemoryKind::general, static_cast<std::uint32_t>(needed), &block))
        return failure;
      area->row_template = block;
      area->row_template_size = static_cast<std::uint16_t>(needed);
    }
    std::memcpy(area->row_template.get(), row.data(), needed);
  }
  if (row_length) *row_length = layout.length;
  if (prefixed) *prefixed = any_prefix ? 1 : 0;
  if (boundary) *boundary = layout.boundary;
  return rc::ok;
}

// Points each entry at its place in a row that starts at `base`. With base 0 the entries get bare
// offsets: a nullable smallint at the start has indicator 0 and data 2. The result is the number
// of entries, or 0 without a descriptor.
std::uint16_t QEL_DB_SETVAR(SqlDescriptor* descriptor, std::uint32_t base,
                            std::uint16_t entry_size) noexcept {
  if (!descriptor) return 0;
  // A size of 0 or 1 means entries of the usual size in the narrow layout. Any other size that
  // differs from it selects the wide one.
  const std::uint16_t step = entry_size <= 1 ? sizeof(DescriptorEntry) : entry_size;
  const RowLayout layout = lay_out(*descriptor, step, step != sizeof(DescriptorEntry));
  auto* entry = reinterpret_cast<std::byte*>(descriptor->entries());
  // A base is a far pointer: offsets go to the address that it stands for, never to its value.
  auto* start = static_cast<std::byte*>(Far<void>::from_value(base).get());
  for (const Placed& placed : layout.variables) {
    auto& variable = *reinterpret_cast<DescriptorEntry*>(entry);
    if (QEL_DB_CHKNULL(variable.type)) {
      variable.indicator = base == 0 ? Far<I16>::from_value(placed.indicator)
                                     : Far<I16>(reinterpret_cast<I16*>(start + placed.indicator));
    }
    variable.data = base == 0 ? Far<void>::from_value(placed.data) : Far<void>(start + placed.data);
    entry += step;
  }
  return descriptor->used;
}

// The target needs room for the prefix and the value. For an unknown type `length` bytes are
// zeroed, and a null target is left alone.
void QEL_DB_DEFTYPE(std::uint16_t code, std::uint16_t length, std::uint16_t, void* target) noexcept {
  if (!target) return;
  const TypeTraits* traits = traits_of(code);
  auto* bytes = static_cast<std::uint8_t*>(target);
  const std::uint32_t prefix = QEL_DB_PREFIX(code);
  if (!traits) {
    std::memset(bytes, 0, length);
    return;
  }
  switch (traits->fill) {
    case F::blanks:
      std::memset(bytes, ' ', prefix + length);
      break;
    case F::zeros:
      std::memset(bytes, 0, prefix + value_bytes(code, length));
      break;
    case F::decimal: {
      const std::uint32_t size = decimal_bytes(length);
      std::memset(bytes, 0, size);
      // Packed decimal zero: the last byte holds the final digit 0 and the plus sign A, so
      // precision 5 gives 00 00 0A.
      bytes[size - 1] = 0x0A;
      break;
    }
  }
}

// Overwrites the whole area, so blocks that it already owns must be released with QEL_DBDT_FREE
// first.
Result QEL_DBDT_INIT(ConversionArea* area) noexcept {
  if (!area) return rc::bad_argument;
  *area = {};
  area->active = 1;
  const struct {
    std::uint16_t number;
    Far<const void>* elements;
    U16* size;
  } parts[] = {
      {system_template::sql_header, &area->header_elements, &area->header_size},
      {system_template::sql_descriptor_header, &area->descriptor_header_elements,
       &area->descriptor_header_size},
      {system_template::sql_descriptor_entry, &area->descriptor_entry_elements, &area->descriptor_entry_size},
      {system_template::sql_communication_area, &area->communication_elements, &area->communication_size},
      {system_template::sql_result_control, &area->result_control_elements, &area->result_control_size},
  };
  // The area takes pointers to the system templates' elements and does not own them, so
  // QEL_DBDT_FREE leaves them out.
  for (const auto& part : parts) {
    const SystemTemplate* layout = nullptr;
    if (const Result failure = QEL_GSTP(part.number, &layout)) return failure;
    *part.elements = layout->elements();
    *part.size = static_cast<std::uint16_t>(layout->transfer_size);
  }
  void* header = nullptr;
  // The one block allocated here; from then on the area owns it.
  if (const Result failure = QEL_GETMAIN(MemoryKind::general, sizeof(SqlHeader), &header)) return failure;
  area->header_area = header;
  return rc::ok;
}

Result QEL_DBDT_BUF_SIZE(std::uint16_t* size, const void* elements, std::uint16_t mode) noexcept {
  if (!size) return rc::bad_argument;
  *size = 0;
  TemplateOptions options{};
  options.elements = static_cast<const TemplateElement*>(elements);
  options.descriptors = mode;
  if (const Result failure = QEL_GET_TBUF_SIZE(&options, Direction::encode, nullptr, nullptr)) return failure;
  *size = static_cast<std::uint16_t>(options.produced);
  return rc::ok;
}

// Goes on after a failure, so that one bad block does not keep the others allocated, and returns
// the first failure. Each pointer is cleared even when freeing failed, so a second call finds
// nothing left to free.
Result QEL_DBDT_FREE(ConversionArea* area) noexcept {
  if (!area) return rc::bad_argument;
  Result first = rc::ok;
  for (Far<void>* block :
       {&area->row_template, &area->text_template, &area->header_area, &area->host_buffer}) {
    if (block->get()) {
      if (const Result freed = QEL_FREEMAIN(block->get()); freed && !first) first = freed;
      *block = nullptr;
    }
  }
  // With this at 0, QEL_DB_CHKDATA still checks and lays out but builds no row template.
  area->active = 0;
  return first;
}

}  // extern "C"

}  // namespace qel::sql
