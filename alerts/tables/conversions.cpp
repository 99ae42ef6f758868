/*
 * Turns the screen text of alert definitions and message filters into packed records and back, one
 * hexadecimal digit to a nibble. The two nm_ convert functions choose the direction; definitions
 * then go through field_rules, one row to a digit field, while filters have a simpler layout of
 * their own. Digits are read and written through a DigitSet and may take more than one byte, so
 * positions advance by the digit's length. On the way to a record, error names the field under
 * conversion, and it is 0 again once all fields are through.
 */
#include "alerts/tables/conversions.h"

#include <algorithm>
#include <array>
#include <string>

#include "alerts/tables/messages.h"
#include "qel/nls.h"

namespace qel::alerts {
namespace {

// Four digits of the alert number and five screen fields of ten digits for groups 1 to 10: 4 + 5 *
// 10 = 54, packed into 27 bytes.
constexpr std::size_t key_digit_count = 54;
constexpr std::size_t identifier_length = 6;
constexpr std::size_t code_point_digits = 4;
constexpr std::size_t data_reference_digits = 7;
constexpr std::size_t index_reference_digits = 2;
constexpr unsigned largest_decimal = 9;
// In a filter's positions, codes 0xA to 0xE stand for text keys and 0xF for a position not in use.
// Code 0 is a value of its own, so an unused position cannot be left zeroed.
constexpr unsigned unused_position = 0xF;
constexpr unsigned first_text_key_code = 0xA;
constexpr std::size_t most_text_key_positions = 5;
constexpr char not_defined_mark = 'X';

// Where a digit field lies on the screen and in the record, and what it takes.
struct FieldRule {
  std::size_t screen_offset;
  std::size_t screen_width;
  bool count_byte;
  std::size_t fewest_digits;
  unsigned largest_digit;
  bool zero_refused;
  std::size_t record_bytes;  // behind the count byte, where there is one
};

// The eight cause fields lie one behind another: index 2 starts at 376 + 300 = 676, and index 7
// ends at 1576, where the next field begins. Only the first is required, with at least one code
// point of four digits.
constexpr FieldRule cause_rule(std::size_t index) {
  return {376 + 150 * index, 150, true, index == 0 ? 4U : 0U, 0xF, false, 38};
}

// Indexed by the value of DigitField, so the rows must keep the order of that enum. The offsets
// follow on without gaps, so a changed width moves all the rows behind it.
constexpr std::array<FieldRule, digit_field_count> field_rules{{
    {364, 4, false, 2, 0xF, false, 1},
    {368, 8, false, 4, 0xF, false, 2},
    cause_rule(0),
    cause_rule(1),
    cause_rule(2),
    cause_rule(3),
    cause_rule(4),
    cause_rule(5),
    cause_rule(6),
    cause_rule(7),
    {1576, 2, false, 0, largest_decimal, true, 1},
    {1578, 4, false, 0, 0xF, false, 1},
    {1582, 2, false, 0, largest_decimal, true, 1},
    {1584, 150, true, 0, 0xF, false, 38},
}};

// The record bytes of a field: its count byte first, where it has one.
std::byte* record_bytes(AlertDefinitionRecord& record, DigitField field) {
  const auto at = [](auto& member) { return reinterpret_cast<std::byte*>(&member); };
  switch (field) {
    case DigitField::alert_type:
      return at(record.alert_type);
    case DigitField::description:
      return record.description.bytes;
    case DigitField::alert_text_entry:
      return at(record.alert_text_entry);
    case DigitField::resource_type:
      return at(record.resource_type);
    case DigitField::hardware_entry:
      return at(record.hardware_entry);
    case DigitField::detailed_data:
      return at(record.detailed_data);
    default:
      // The remaining fields are the causes, whose place in the array is their distance from
      // probable_causes; their enum values must therefore stay consecutive.
      return at(record.causes[static_cast<std::size_t>(field) -
                              static_cast<std::size_t>(digit_field_of(CauseField::probable_causes))]);
  }
}

bool blank(char c) { return c == ' '; }

ByteView characters(std::string_view text) { return std::as_bytes(std::span(text.data(), text.size())); }

// Writes characters into a screen field while they fit whole.
class FieldWriter {
 public:
  explicit FieldWriter(std::span<char> field) : field_(field) {}
  void put(std::string_view text) {
    // Once a text does not fit, the later ones are dropped too, even if shorter. The field thus
    // ends early instead of showing digits with one missing between them, and nothing spills into
    // the neighbouring field.
    if (full_ || at_ + text.size() > field_.size()) {
      full_ = true;
      return;
    }
    std::ranges::copy(text, field_.begin() + static_cast<std::ptrdiff_t>(at_));
    at_ += text.size();
  }

 private:
  std::span<char> field_;
  std::size_t at_ = 0;
  bool full_ = false;
};

// The number of digits of each group in which a code-point field is written: a code point, then the
// references that its third digit announces.
std::vector<std::size_t> code_point_groups(const std::byte* digits, std::size_t count, bool references_only) {
  std::vector<std::size_t> groups;
  for (std::size_t at = 0; at < count;) {
    // Detailed data have no code points, just references of seven digits, so 14 digits give two
    // groups.
    if (references_only) {
      groups.push_back(data_reference_digits);
      at += data_reference_digits;
      continue;
    }
    groups.push_back(code_point_digits);
    // With a count that ends inside a code point there may be no third digit; 0 then announces no
    // references.
    const unsigned third = at + 2 < count ? nibble_at(digits, at + 2) : 0;
    at += code_point_digits;
    // A third digit of 0xC, for example, gives the groups 4, 7 and 7, which is 18 digits. The sum
    // may exceed count when the field is cut short, so the caller has to stop at count itself.
    const std::size_t references = third == 0xA || third == 0xB ? 1 : third == 0xC ? 2 : third == 0xD ? 3 : 0;
    for (std::size_t i = 0; i < references; ++i) groups.push_back(data_reference_digits);
    at += references * data_reference_digits;
    if (third == 0xE) {
      groups.push_back(index_reference_digits);
      at += index_reference_digits;
    }
  }
  return groups;
}

void field_to_screen(AlertDefinitionRecord& record, DigitField field, std::span<char> screen,
                     const DigitSet& digits) {
  const FieldRule& rule = field_rules[static_cast<std::size_t>(field)];
  FieldWriter writer(screen.subspan(rule.screen_offset, rule.screen_width));
  const std::byte* bytes = record_bytes(record, field);
  if (!rule.count_byte) {
    for (std::size_t i = 0; i < rule.record_bytes * 2; ++i) {
      const unsigned value = nibble_at(bytes, i);
      // A digit that may not be 0 is not there when it is 0.
      writer.put(value == 0 && rule.zero_refused ? " " : digits.write(value));
    }
    return;
  }
  // The count byte comes from the record and is capped, so that a larger value does not lead the
  // loop past the packed digits.
  const std::size_t count = std::min<std::size_t>(std::to_integer<std::size_t>(bytes[0]), most_field_digits);
  const std::byte* packed = bytes + 1;
  std::size_t at = 0;
  for (const std::size_t group : code_point_groups(packed, count, field == DigitField::detailed_data)) {
    for (std::size_t i = 0; i < group && at < count; ++i) writer.put(digits.write(nibble_at(packed, at++)));
    // The blank is for reading only: field_to_record squeezes it out again, so shown text converts
    // back to the same digits.
    writer.put(" ");
  }
}

// Reads the digits of one field from a copy of the screen data.
Result field_to_record(AlertDefinitionRecord& record, DigitField field, std::span<char> screen,
                       const DigitSet& digits) {
  const FieldRule& rule = field_rules[static_cast<std::size_t>(field)];
  const std::span<char> text = screen.subspan(rule.screen_offset, rule.screen_width);
  // This moves characters within the screen text, which is why the caller must pass a copy. Only
  // the first length characters count afterwards.
  const std::size_t length = nm_squeeze_blanks(text.data(), static_cast<std::uint16_t>(text.size()));
  std::byte* bytes = record_bytes(record, field);
  std::byte* packed = rule.count_byte ? bytes + 1 : bytes;
  const std::string_view squeezed(text.data(), length);
  std::size_t read = 0;
  // The second condition keeps set_nibble within the field's bytes: 38 bytes take at most 76
  // digits.
  for (std::size_t at = 0; at < squeezed.size() && read < rule.record_bytes * 2;) {
    const auto digit = digits.read(squeezed.substr(at));
    if (!digit || digit->value > rule.largest_digit || (digit->value == 0 && rule.zero_refused))
      return msg::malformed_field;
    set_nibble(packed, read++, digit->value);
    at += digit->length;
  }
  // An optional field has 0 as its fewest and passes when empty. For a required one, nothing typed
  // and too little typed are told apart: a description of "34" is malformed, a blank one is empty.
  if (read < rule.fewest_digits) return read == 0 ? msg::required_field_empty : msg::malformed_field;
  // Counts digits, not bytes: "7856" stores 4 in front of two packed bytes.
  if (rule.count_byte) bytes[0] = static_cast<std::byte>(read);
  return rc::ok;
}

Result definition_to_record(std::uint16_t& error, AlertDefinitionRecord& record, std::span<char> screen,
                            const DigitSet& digits) {
  // Digits that are not typed stay 0. An alert text entry of "3" sets the first nibble only; the
  // second is shown as a blank, which is squeezed out when the record is written back.
  record = {};
  // Set ahead of the first check and kept until the whole key is in the record. run_handler relies
  // on this: a failure with a higher number leaves a key that display and erase can use.
  error = key_error;
  QEL_BCVT(screen.data(), static_cast<std::uint16_t>(screen.size()));
  const std::string_view text(screen.data(), screen.size());
  if (blank(text[definition_screen::key_digits])) return msg::required_field_empty;
  std::byte* key = record.key.alert_number.bytes;  // the alert number and the groups follow each other
  std::size_t at = definition_screen::key_digits;
  for (std::size_t i = 0; i < key_digit_count; ++i) {
    const auto digit = digits.read(text.substr(at, definition_screen::text_keys - at));
    if (!digit || digit->value > largest_decimal) return msg::malformed_field;
    set_nibble(key, i, digit->value);
    at += digit->length;
  }
  // The identifier starts right behind the last digit, wherever that ends, and
  // definition_to_screen writes it there too. The text keys have a fixed place.
  copy_bytes(writable_bytes_of(record.key.identifier), characters(text.substr(at, identifier_length)));
  copy_bytes(writable_bytes_of(record.key.text_keys),
             characters(text.substr(definition_screen::text_keys, text_key_count * text_key_length)));
  for (std::size_t f = 0; f < digit_field_count; ++f) {
    const auto field = static_cast<DigitField>(f);
    // Must precede the conversion, since a failure returns at once and the number then selects the
    // field for the cursor and message.
    error = error_of(field);
    if (const Result failure = field_to_record(record, field, screen, digits)) return failure;
  }
  record.override = blank(text[definition_screen::override]) ? Override::defined : Override::not_defined;
  error = 0;
  return rc::ok;
}

void definition_to_screen(AlertDefinitionRecord& record, std::span<char> screen, const DigitSet& digits) {
  // What the writers leave out or cannot fit has to be blank, not left over from the record shown
  // before.
  std::ranges::fill(screen, ' ');
  FieldWriter key(screen.first(definition_screen::text_keys));
  for (std::size_t i = 0; i < key_digit_count; ++i)
    key.put(digits.write(nibble_at(record.key.alert_number.bytes, i)));
  key.put(record.key.identifier.raw());
  copy_bytes(
      std::as_writable_bytes(screen.subspan(definition_screen::text_keys, text_key_count * text_key_length)),
      bytes_of(record.key.text_keys));
  for (std::size_t f = 0; f < digit_field_count; ++f)
    field_to_screen(record, static_cast<DigitField>(f), screen, digits);
  if (record.override == Override::not_defined) screen[definition_screen::override] = not_defined_mark;
}

Result filter_to_record(std::uint16_t& error, MessageFilterRecord& record, std::span<char> screen,
                        const DigitSet& digits) {
  record = {};
  QEL_BCVT(screen.data(), static_cast<std::uint16_t>(screen.size()));
  const std::string_view text(screen.data(), screen.size());
  // Covers the alert number; the positions below count from 3.
  error = 1;
  if (blank(text[filter_screen::alert_number])) return msg::required_field_empty;
  std::size_t at = filter_screen::alert_number;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto digit = digits.read(text.substr(at, filter_screen::override - at));
    if (!digit || digit->value > largest_decimal) return msg::malformed_field;
    set_nibble(record.alert_number.bytes, i, digit->value);
    at += digit->length;
  }
  record.override = blank(text[filter_screen::override]) ? Override::defined : Override::not_defined;
  std::size_t text_keys = 0;
  for (std::size_t p = 0; p < position_count; ++p) {
    const std::string_view place = text.substr(filter_screen::positions + 2 * p, 2);
    // The first position is error 3, the second 4 and so on, which is the index of its entry among
    // the fields.
    error = static_cast<std::uint16_t>(p + 3);
    unsigned code = unused_position;
    if (!blank(place.front())) {
      const auto digit = digits.read(place);
      const bool last = p + 1 == position_count;
      // 0xF cannot be typed, as a blank already says unused, and the last position takes only 0 to
      // 9.
      if (!digit || digit->value == unused_position || (last && digit->value >= first_text_key_code))
        return msg::malformed_field;
      code = digit->value;
    }
    // Positions are counted, not different keys, so code 0xA in two positions counts twice.
    if (code >= first_text_key_code && code != unused_position) ++text_keys;
    set_nibble(record.positions.bytes, p, code);
  }
  error = 0;
  // Checked after the loop, when the record is complete; five text key positions pass and a sixth
  // gives the failure. No single position is to blame, so error stays 0.
  return text_keys > most_text_key_positions ? msg::too_many_text_keys : rc::ok;
}

void filter_to_screen(const MessageFilterRecord& record, std::span<char> screen, const DigitSet& digits) {
  std::ranges::fill(screen, ' ');
  FieldWriter number(screen.first(filter_screen::override));
  for (std::size_t i = 0; i < 4; ++i) number.put(digits.write(nibble_at(record.alert_number.bytes, i)));
  if (record.override == Override::not_defined) screen[filter_screen::override] = not_defined_mark;
  for (std::size_t p = 0; p < position_count; ++p) {
    const unsigned code = nibble_at(record.positions.bytes, p);
    if (code == unused_position) continue;
    // A writer of its own for each position, so that a digit too long for its two bytes does not
    // suppress the ones behind it.
    FieldWriter(screen.subspan(filter_screen::positions + 2 * p, 2)).put(digits.write(code));
  }
}

}  // namespace

// Works in place and leaves the tail as it was: "78 56 " becomes "78566 " with 4 returned, so only
// that many characters may be used.
std::uint16_t nm_squeeze_blanks(char* text, std::uint16_t length) {
  std::uint16_t kept = 0;
  for (std::uint16_t at = 0; at < length; ++at) {
    if (!blank(text[at])) text[kept++] = text[at];
  }
  return kept;
}

Result nm_filter_convert(Direction direction, std::uint16_t& error, MessageFilterRecord& record,
                         std::span<char, filter_screen_length> screen, const DigitSet& digits) {
  // The filter conversion gets the panel's own text, not a copy; it squeezes no blanks, so the
  // positions keep their places.
  if (direction == Direction::to_record) return filter_to_record(error, record, screen, digits);
  filter_to_screen(record, screen, digits);
  return rc::ok;
}

Result nm_definition_convert(Direction direction, std::uint16_t& error, AlertDefinitionRecord& record,
                             std::span<char, definition_screen_length> screen, const DigitSet& digits) {
  if (direction == Direction::to_record) {
    // Squeezing the fields would otherwise shift the digits in the panel text, which goes back to
    // the operator when a field is refused.
    std::array<char, definition_screen_length> copy;
    std::ranges::copy(screen, copy.begin());
    return definition_to_record(error, record, copy, digits);
  }
  definition_to_screen(record, screen, digits);
  return rc::ok;
}

}  // namespace qel::alerts
