/*
 * Keeps a panel's field values in binary form beside the display text of its numbers, and converts
 * between the two. A definition goes in first: `length` is set, add() takes the fields and
 * reserves their display text, and resize() then makes the value buffer. ITODISP writes the
 * display texts from the values, and read_numbers turns them back. Both walk the elements through
 * for_each_number, so they agree on where each one lies.
 */
#include "operator/qeloilib/panel_data.h"

#include <charconv>

#include "platform/files/paths.h"

namespace qel::oi {
namespace {

constexpr std::string_view control_field = "%FLAGS";

unsigned radix_of(const FieldEntry& field) {
  constexpr std::pair<char, unsigned> radixes[] = {{'B', 2}, {'O', 8}, {'D', 10}, {'H', 16}};
  return std::ranges::find(radixes, field.radix, &std::pair<char, unsigned>::first)->second;
}

// Calls `visit(field, element, value, text)` for each element that has a display text, until it gives false.
template <class Visitor>
void for_each_number(PanelData& data, Visitor visit) {
  // A field of display width 0 is passed over whole. With width 5 and size 2, element 3 has its
  // value at offset + 6 and its text at display_offset + 15.
  for (const FieldEntry& field : data.fields) {
    const std::size_t width = field.display_width(), size = field.element_length;
    for (std::size_t element = 0; width != 0 && element < field.element_count; ++element) {
      if (!visit(field, element, std::span(data.values).subspan(field.offset + element * size, size),
                 std::span(data.display).subspan(field.display_offset + element * width, width))) {
        return;
      }
    }
  }
}

}  // namespace

std::string LTODISP(std::uint32_t value, unsigned radix) {
  // Long enough for the longest case, 32 binary digits.
  char digits[32];
  const char* end = value == 0 ? digits : std::to_chars(digits, std::end(digits), value, radix).ptr;
  return platform::upper_case({digits, end});
}

// `length` must be set before the first call. A refused field leaves the list and the display
// buffer as they were.
bool PanelData::add(const definitions::FieldDescription& description) {
  const FieldEntry field{description, display.size()};
  const bool number = field.is_integer() || field.has_display_text();
  if (field.offset + field.length() > length) return false;
  if (number && field.element_length != sizeof(U16) && field.element_length != sizeof(U32)) return false;
  display.resize(display.size() + std::size_t{field.display_width()} * field.element_count, ' ');
  fields.push_back(field);
  return true;
}

void PanelData::resize(std::size_t size) {
  const bool is_new = values.empty();
  values.resize(std::max(size, length));
  for (const FieldEntry& field : fields) {
    // New bytes are 0, and the control word has to keep them, since blanks would read as flags
    // that are set.
    if (!is_new || !field.is_text() || field.name == control_field) continue;
    std::fill_n(values.begin() + field.offset, field.length(), ' ');
  }
}

FieldEntry* PanelData::OIF801(const Text<8>& field_name) {
  const auto found = std::ranges::find(fields, field_name, &FieldEntry::name);
  return found == fields.end() ? nullptr : &*found;
}

Flags<PanelFlag>* PanelData::control_word() {
  const FieldEntry* field = OIF801(control_field);
  if (!field || !field->is_text()) return nullptr;
  return record_in<Flags<PanelFlag>>(
      std::as_writable_bytes(std::span(values).subspan(field->offset, field->length())));
}

void PanelData::ITODISP() {
  for_each_number(*this,
                  [](const FieldEntry& field, std::size_t, std::span<char> value, std::span<char> text) {
                    std::uint32_t number = 0;
                    // A 2-byte value fills the low half of `number`. 42 in width 5 with fill '0'
                    // becomes 00042; 0 has no digits, so its text is all fill.
                    std::memcpy(&number, value.data(), value.size());
                    const std::string digits = LTODISP(number, radix_of(field));
                    std::ranges::fill(text, field.fill);
                    std::ranges::copy(digits, text.last(digits.size()).begin());
                    return true;
                  });
}

std::optional<FieldError> PanelData::read_numbers() {
  std::optional<FieldError> error;
  for_each_number(
      *this, [&](const FieldEntry& field, std::size_t element, std::span<char> value, std::span<char> text) {
        const char* const begin = text.data();
        const char* const end = begin + text.size();
        // What ITODISP filled in is no part of the number, whichever character it is.
        const char* digits = std::find_if(begin, end, [&](char c) { return c != ' ' && c != field.fill; });
        std::uint64_t number = 0;
        const char* stop = std::from_chars(digits, end, number, radix_of(field)).ptr;
        // A text of nothing but blanks and fill gives 0. In radix 10, 12X45 stops at the X, and
        // position 2 is reported, counted from the start of the text.
        if (stop != end && *stop != ' ') {
          error = {&field, element, stop - begin};
        } else if (number >> (8 * value.size()) != 0) {
          // In a 2-byte field 65535 passes, but 70000 >> 16 is 1. The missing position tells a
          // number that is too large from an invalid one.
          error = {&field, element};
        } else {
          std::memcpy(value.data(), &number, value.size());
        }
        return !error;
      });
  return error;
}

std::string PanelData::editable_text() const {
  std::string text(display.begin(), display.end());
  for (const FieldEntry& field : fields) {
    // Numbers are in by their display text already. Fields that index_word marked are left out, so
    // a moved index does not count as a change.
    if (field.is_text() && !field.is_index) text.append(values.data() + field.offset, field.length());
  }
  return text;
}

std::optional<Template> PanelData::layout() const {
  Template layout;
  for (const FieldEntry& field : fields) {
    if (field.is_text()) {
      layout.add(DataType::characters, field.length());
    } else if (field.is_integer()) {
      // Anything but 4 bytes is 2 bytes here, because add() admits no other size.
      const DataType type = field.element_length == sizeof(I32) ? DataType::i32 : DataType::i16;
      layout.add(type, field.element_count, field.element_length);
    } else {
      return std::nullopt;
    }
  }
  return layout;
}

}  // namespace qel::oi
