#include "core/qelcls03/types.h"

#include <algorithm>

namespace qel::codec {
namespace {

using enum DataType;

struct Shape {
  std::uint8_t width, alignment;
};
using Shapes = std::array<Shape, 6>;  // by representation

constexpr Shapes everywhere(std::uint8_t width, std::uint8_t alignment) {
  Shapes shapes{};
  shapes.fill({width, alignment});
  return shapes;
}
constexpr Shapes one_byte = everywhere(1, 1), two_bytes = everywhere(2, 2), no_bytes = everywhere(0, 1);
constexpr Shapes four_bytes{{{4, 2}, {4, 4}, {4, 4}, {4, 4}, {4, 4}, {4, 4}}};

enum class Width { declared, natural, fixed };  // what the element's width word means for the internal form

struct TypeInfo {
  char letter;
  std::uint8_t transfer_width;
  bool items;
  Width width;
  Shapes shapes;
};

// By type code, from 1.
constexpr TypeInfo types[] = {
    {'P', 1, false, Width::fixed, one_byte},
    {'A', 2, true, Width::declared, two_bytes},
    {'B', 2, true, Width::declared, two_bytes},
    {'C', 4, true, Width::declared, four_bytes},
    {'D', 4, true, Width::declared, four_bytes},
    {'E', 4, true, Width::fixed, four_bytes},
    {'F', 8, true, Width::fixed, {{{8, 2}, {8, 8}, {8, 8}, {8, 4}, {8, 4}, {8, 4}}}},
    {'R', 1, false, Width::fixed, one_byte},
    {'I', 1, false, Width::natural, one_byte},
    {'S', 1, true, Width::declared, one_byte},
    {'T', 1, true, Width::declared, one_byte},
    {'U', 2, true, Width::natural, {{{2, 2}, {2, 2}, {2, 2}, {4, 4}, {2, 1}, {4, 4}}}},
    {'V', 1, false, Width::fixed, one_byte},
    {'Q', 0, false, Width::natural, no_bytes},
    {'W', 6, true, Width::natural, {{{6, 2}, {8, 4}, {8, 4}, {8, 4}, {8, 4}, {8, 4}}}},
    {'X', 4, true, Width::fixed, {{{4, 2}, {4, 4}, {4, 4}, {4, 4}, {4, 1}, {4, 4}}}},
    {'Y', 0, false, Width::fixed, one_byte},
    {'Z', 2, true, Width::natural, {{{2, 2}, {8, 8}, {4, 4}, {4, 4}, {4, 4}, {4, 4}}}},
    {'[', 4, true, Width::natural, {{{4, 2}, {8, 8}, {2, 2}, {4, 4}, {4, 4}, {4, 4}}}},
    {'\\', 1, false, Width::fixed, one_byte},
    {'_', 0, false, Width::natural, no_bytes},
    {'H', 1, false, Width::fixed, one_byte},
    {'G', 1, false, Width::natural, one_byte},
    {']', 1, false, Width::fixed, one_byte},
    {'J', 1, false, Width::natural, one_byte},
    {'`', 4, true, Width::natural, {{{4, 2}, {4, 4}, {16, 16}, {4, 4}, {4, 4}, {4, 4}}}},
};
constexpr char end_letter = '^';
constexpr std::uint16_t most_digits = 31;

const TypeInfo& info(DataType type) { return types[static_cast<std::size_t>(type) - 1]; }

}  // namespace

Representation Representation::of(const TemplateOptions& options, Direction direction) {
  const RepresentationSelector* selector = options.selector;
  if (!selector) return Representation();
  return Representation(direction == Direction::encode ? selector->encoding : selector->decoding);
}

std::size_t Representation::natural_width(DataType type) const { return info(type).shapes[code_].width; }

std::size_t Representation::internal_width(const TemplateElement& element) const {
  return info(element.type).width == Width::natural ? natural_width(element.type) : element.width.get();
}

std::size_t Representation::alignment(DataType type) const { return info(type).shapes[code_].alignment; }

std::size_t Representation::alignment(const TemplateElement& element) const {
  if (element.repeat == 0) return 1;
  if (!is_integer(element.type) || element.width == natural_width(element.type))
    return alignment(element.type.get());
  return hexadecimal_floats() ? element.width.get() : std::min<std::size_t>(element.width, 2);
}

std::size_t Representation::alignment(Elements elements) const {
  std::size_t largest = 1;
  for (const TemplateElement& element : elements) largest = std::max(largest, alignment(element));
  return largest;
}

bool is_known(DataType type) { return type >= characters && type <= opaque32; }
bool is_integer(DataType type) { return info(type).width == Width::declared; }
bool is_packed(DataType type) { return type == packed_decimal || type == raw_packed_decimal; }
bool has_items(DataType type) { return info(type).items; }
std::size_t transfer_width(DataType type) { return info(type).transfer_width; }

std::size_t count_of(const TemplateElement& element) {
  return is_packed(element.type) ? (element.repeat + 1U) / 2 : element.repeat.get();
}

char letter_of(DataType type) { return type == end ? end_letter : info(type).letter; }

std::optional<DataType> type_of_letter(char letter) {
  if (letter == end_letter) return end;
  const TypeInfo* found = std::ranges::find(types, letter, &TypeInfo::letter);
  return found != std::end(types) ? std::optional(DataType(found - types + 1)) : std::nullopt;
}

Result check_element(const TemplateElement& element) {
  const DataType type = element.type;
  const std::uint16_t repeat = element.repeat, width = element.width;
  if (!is_known(type)) return rc::unknown_data_type;
  if (is_integer(type)) {
    // An integer may be held at its transfer width, or at half or twice that.
    const std::size_t own = transfer_width(type);
    const bool valid = width != 0 && width <= 4 && (width == own || width == own * 2 || width * 2U == own);
    return valid ? rc::ok : rc::bad_width;
  }
  if (is_decimal(type)) {
    const bool valid =
        repeat >= 1 && repeat <= most_digits && width <= repeat && (!is_packed(type) || repeat % 2 == 1);
    return valid ? rc::ok : rc::bad_decimal;
  }
  if (type == group) return repeat == 0 ? rc::zero_repeat : width == 0 ? rc::bad_width : rc::ok;
  return rc::ok;
}

Result check_width(const TemplateElement& element) {
  const bool fixed = info(element.type).width == Width::fixed;
  return fixed && element.width != Representation().natural_width(element.type) ? rc::bad_width : rc::ok;
}

}  // namespace qel::codec
