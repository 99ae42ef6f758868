// The alert tables as the two table utilities show them: records turned into screen texts of digit
// characters and back. A digit character is one of the node's sixteen (single- or double-byte) or a plain
// one; a double-byte digit takes two bytes of the screen.
//
// A failure names the screen field that it belongs to by an error number: for a message filter 1 the alert
// number and 3 to 12 the positions 1 to 10; for a definition 1 the key digits and 7 + f the digit field f
// (0 the alert type to 13 the detailed data).
#pragma once

#include <span>

#include "alerts/tables/digits.h"
#include "alerts/tables/records.h"
#include "qel/results.h"

namespace qel::alerts {

enum class Direction : std::uint16_t { to_screen = 0, to_record = 1 };

// The message-filter screen text.
inline constexpr std::size_t filter_screen_length = 30;
namespace filter_screen {
inline constexpr std::size_t alert_number = 0;
inline constexpr std::size_t override = 8;
inline constexpr std::size_t positions = 10;  // one every two bytes
}  // namespace filter_screen

// The alert-definition screen data.
inline constexpr std::size_t definition_screen_length = 1736;
namespace definition_screen {
inline constexpr std::size_t key_digits = 0;  // 54 digits, then the six characters of the identifier
inline constexpr std::size_t text_keys = 114;
inline constexpr std::size_t override = 1734;
}  // namespace definition_screen

// The fourteen digit fields of a definition, in the order of their error numbers: the eight cause fields
// stand between the description and the alert text entry, in their own order.
enum class DigitField : std::uint16_t {
  alert_type = 0,
  description = 1,
  alert_text_entry = 10,
  resource_type = 11,
  hardware_entry = 12,
  detailed_data = 13,
};
inline constexpr std::size_t digit_field_count = 14;
constexpr DigitField digit_field_of(CauseField field) {
  return static_cast<DigitField>(static_cast<std::uint16_t>(field) + 2);
}
inline constexpr std::uint16_t key_error = 1;
inline constexpr std::uint16_t error_of(DigitField field) { return static_cast<std::uint16_t>(field) + 7; }

// Moves the text's non-blank characters to its front, in order, and returns their number; the bytes behind
// them stay as they were.
std::uint16_t nm_squeeze_blanks(char* text, std::uint16_t length);

// ok, msg::too_many_text_keys, msg::malformed_field or msg::required_field_empty, with `error` set on the
// last two. To the record it changes the screen text only by making a split character at its end whole.
Result nm_filter_convert(Direction direction, std::uint16_t& error, MessageFilterRecord& record,
                         std::span<char, filter_screen_length> screen, const DigitSet& digits);

// ok, msg::malformed_field or msg::required_field_empty, with `error` set. To the record it works on a copy
// of the screen data.
Result nm_definition_convert(Direction direction, std::uint16_t& error, AlertDefinitionRecord& record,
                             std::span<char, definition_screen_length> screen, const DigitSet& digits);

}  // namespace qel::alerts
