// What the codec knows of each data type and each representation, and the rules of a template's elements.
#pragma once

#include <optional>

#include "qel/templates.h"

namespace qel::codec {

using Elements = std::span<const TemplateElement>;

// Deeper groups are refused, so that a peer's data cannot exhaust the stack.
inline constexpr int deepest_nesting = 32;

// The internal form of one kind of node.
class Representation {
 public:
  // A code that names none is our own.
  explicit Representation(std::uint16_t code = 0) : code_(code <= last_code ? code : 0) {}
  static Representation of(const TemplateOptions& options, Direction direction);

  std::uint16_t code() const { return code_; }
  bool high_byte_first() const { return code_ != 0 && code_ != 4; }
  bool hexadecimal_floats() const { return code_ == 1; }
  bool host_forms() const { return code_ == 1 || code_ == 2; }
  bool exchange_forms() const { return code_ == 3 || code_ == 5; }
  bool bits_reversed() const { return code_ == 1 || exchange_forms(); }
  bool wide_pointers() const { return code_ == 2; }

  std::size_t natural_width(DataType type) const;
  // Of one item of the element.
  std::size_t internal_width(const TemplateElement& element) const;
  std::size_t alignment(DataType type) const;
  std::size_t alignment(const TemplateElement& element) const;
  // The largest among the elements.
  std::size_t alignment(Elements elements) const;

 private:
  static constexpr std::uint16_t last_code = 5;
  std::uint16_t code_;
};

bool is_known(DataType type);
bool is_integer(DataType type);
bool is_packed(DataType type);
inline bool is_decimal(DataType type) { return is_packed(type) || type == DataType::zoned_decimal; }
// True for a type that is converted item by item, not as one field of bytes.
bool has_items(DataType type);
// Of one item or byte; 0 for a type that has no data.
std::size_t transfer_width(DataType type);
// Items or bytes: what the repeat says, but for packed decimals, whose repeat counts digits.
std::size_t count_of(const TemplateElement& element);

char letter_of(DataType type);
std::optional<DataType> type_of_letter(char letter);

// The rules that hold when a template is validated, and those that hold when a record is converted.
Result check_element(const TemplateElement& element);
Result check_width(const TemplateElement& element);

// The header and the elements that it spans, of a valid template.
inline Elements elements_of(const TemplateElement* header) { return {header, header->width + 1U}; }

constexpr std::uint64_t round_up(std::uint64_t position, std::size_t alignment) {
  return (position + alignment - 1) / alignment * alignment;
}

}  // namespace qel::codec
