// The two alert tables, each the elements of a keyed transaction queue: the message-filter table, which says
// how an alert request's inserts form the key of its definition, and the alert-definition table. Digits are
// packed two to a byte, the first in the high half.
#pragma once

#include "qel/fields.h"

namespace qel::alerts {

enum class Override : std::uint8_t { not_defined = 1, defined = 2 };

inline constexpr std::size_t position_count = 10;  // nine text entries and the second number
inline constexpr std::size_t text_key_count = 5;
inline constexpr std::size_t text_key_length = 50;
inline constexpr std::size_t group_digits = 5;

struct MessageFilterRecord {
  Bytes<2> alert_number;  // four digits; the key
  Field<Override> override;
  Bytes<5> positions;  // ten position codes
};
QEL_ASSERT_SIZE(MessageFilterRecord, 8);
inline constexpr std::size_t filter_key_length = 2;

// What the first 283 bytes of a definition are matched against.
struct DefinitionKey {
  Bytes<2> alert_number;
  Bytes<25> groups;  // ten groups of five digits; all zero: any value
  Text<6> identifier;
  Text<text_key_length> text_keys[text_key_count];  // all blank: any text
};
QEL_ASSERT_SIZE(DefinitionKey, 283);

// A digit count, at most 76, and the digits.
struct CodePointField {
  U8 digit_count;
  Bytes<38> digits;
};
QEL_ASSERT_SIZE(CodePointField, 39);
inline constexpr std::size_t most_field_digits = 76;

// The cause and action fields, in the order of the record.
enum class CauseField : std::size_t {
  probable_causes,
  user_causes,
  user_actions,
  install_causes,
  install_actions,
  failure_causes,
  failure_actions,
  undetermined_actions,
};
inline constexpr std::size_t cause_field_count = 8;

struct AlertDefinitionRecord {
  DefinitionKey key;
  U8 alert_type;
  Bytes<2> description;  // four hexadecimal digits
  CodePointField causes[cause_field_count];
  U8 alert_text_entry;  // high half: the text entry that gives the alert text, 0 for none
  U8 resource_type;
  U8 hardware_entry;  // high half: the text entry that names the hardware product, 0 for none
  CodePointField detailed_data;
  Field<Override> override;
};
QEL_ASSERT_SIZE(AlertDefinitionRecord, 641);
QEL_ASSERT_OFFSET(AlertDefinitionRecord, alert_type, 283);
QEL_ASSERT_OFFSET(AlertDefinitionRecord, causes, 286);
QEL_ASSERT_OFFSET(AlertDefinitionRecord, alert_text_entry, 598);
QEL_ASSERT_OFFSET(AlertDefinitionRecord, detailed_data, 601);
QEL_ASSERT_OFFSET(AlertDefinitionRecord, override, 640);
// The queue's key: the alert number, the groups and the identifier.
inline constexpr std::size_t definition_queue_key_length = 33;

// Packed digits, the first in the high half of the first byte.
inline unsigned nibble_at(const std::byte* bytes, std::size_t index) {
  const auto byte = std::to_integer<unsigned>(bytes[index / 2]);
  return index % 2 == 0 ? byte >> 4 : byte & 0xF;
}
inline void set_nibble(std::byte* bytes, std::size_t index, unsigned value) {
  const auto byte = std::to_integer<unsigned>(bytes[index / 2]);
  bytes[index / 2] =
      std::byte(index % 2 == 0 ? (byte & 0x0F) | (value & 0xF) << 4 : (byte & 0xF0) | (value & 0xF));
}

}  // namespace qel::alerts
