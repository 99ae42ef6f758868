/*
 * Converts typed screen texts of message filters and alert definitions into records and back, and
 * checks results, error numbers and stored bytes. Helpers lay out a screen at fixed offsets, and a
 * test then changes single fields of it. The round trips convert to the record first and show that
 * record on a second screen, so a difference in either direction becomes visible. Where an error
 * of 0 is expected, the variable starts at 99, so that the 0 proves a write.
 */
#include "alerts/tables/conversions.h"

#include <gtest/gtest.h>

#include <string>

#include "alerts/tables/messages.h"

namespace qel::alerts {
namespace {

using FilterScreen = std::array<char, filter_screen_length>;
using DefinitionScreen = std::array<char, definition_screen_length>;

// A filter text: the alert number, the override character and the ten positions, each one character.
FilterScreen filter_screen_of(std::string_view number, char override, std::string_view positions) {
  // The array starts with indeterminate bytes, so the fill must come before the copies; untyped
  // positions are blanks.
  FilterScreen screen;
  screen.fill(' ');
  std::ranges::copy(number, screen.begin());
  screen[filter_screen::override] = override;
  // Position p lands at byte 10 + 2p and the second byte of its pair stays blank: the tenth goes
  // to byte 28 of 30. More than ten characters would write behind the array.
  for (std::size_t p = 0; p < positions.size(); ++p) screen[filter_screen::positions + 2 * p] = positions[p];
  return screen;
}

std::string text_of(std::span<const char> screen) { return {screen.begin(), screen.end()}; }

std::vector<unsigned> bytes_of_filter(const MessageFilterRecord& record) {
  std::vector<unsigned> bytes;
  for (const std::byte b : bytes_of(record)) bytes.push_back(std::to_integer<unsigned>(b));
  return bytes;
}

TEST(FilterConversion, ARecordIsStoredPackedAndShownAsTyped) {
  FilterScreen screen = filter_screen_of("3001", ' ', "A 1");
  MessageFilterRecord record;
  std::uint16_t error = 99;
  ASSERT_EQ(nm_filter_convert(Direction::to_record, error, record, screen, DigitSet()), rc::ok);
  EXPECT_EQ(error, 0);
  // "3001" packs into 30 01 and the blank override becomes 2. Each position takes half a byte, F
  // for a blank, so "A 1" gives A, F, 1 and seven more F.
  EXPECT_EQ(bytes_of_filter(record), (std::vector<unsigned>{0x30, 0x01, 2, 0xAF, 0x1F, 0xFF, 0xFF, 0xFF}));

  FilterScreen shown;
  ASSERT_EQ(nm_filter_convert(Direction::to_screen, error, record, shown, DigitSet()), rc::ok);
  EXPECT_EQ(text_of(shown), text_of(screen));
  record.override = Override::not_defined;
  nm_filter_convert(Direction::to_screen, error, record, shown, DigitSet());
  EXPECT_EQ(shown[filter_screen::override], 'X');
}

TEST(FilterConversion, RefusalsNameTheirField) {
  struct Case {
    std::string_view number;
    std::string_view positions;
    Result result;
    std::uint16_t error;
  };
  // A position's error is 3 plus its index from 0: the F at index 3 gives 6, the A at index 9
  // gives 12. Five letters A to E are accepted; a sixth gives too_many_text_keys, which names no
  // field, so the error is 0.
  const Case cases[] = {
      {"", "A", msg::required_field_empty, 1},
      {"30X1", "A", msg::malformed_field, 1},
      {"4711", "AB0F", msg::malformed_field, 6},  // F is typed as a blank
      {"4711", "         A", msg::malformed_field, 12},
      {"4711", "0123456789", rc::ok, 0},
      {"4711", "ABCDE", rc::ok, 0},
      {"4711", "ABCDEA", msg::too_many_text_keys, 0},
      {"4711", "A*", msg::malformed_field, 4},
  };
  for (const Case& c : cases) {
    FilterScreen screen = filter_screen_of(c.number, ' ', c.positions);
    MessageFilterRecord record;
    std::uint16_t error = 99;
    EXPECT_EQ(nm_filter_convert(Direction::to_record, error, record, screen, DigitSet()), c.result)
        << c.number << " " << c.positions;
    EXPECT_EQ(error, c.error) << c.number << " " << c.positions;
  }
}

// Definition screen data with the given text in the fields, by screen offset.
class DefinitionScreenText {
 public:
  // The eight cause fields are 150 bytes wide and start at 376, so the last, the undetermined
  // actions, starts at 376 + 7 * 150 = 1426.
  DefinitionScreenText() {
    screen_.fill(' ');
    put(0, "4711" + std::string(50, '0'));
    put(54, "DEF1");
    put(definition_screen::text_keys, "PUMP");
    put(364, "11");
    put(368, "3412");
    put(376, "7856");
    put(1426, "1111");
  }
  // Overwrites only as many bytes as the text has, without a bounds check; the tail of a longer
  // earlier text stays.
  DefinitionScreenText& put(std::size_t offset, std::string_view text) {
    std::ranges::copy(text, screen_.begin() + static_cast<std::ptrdiff_t>(offset));
    return *this;
  }
  DefinitionScreenText& clear(std::size_t offset, std::size_t width) {
    std::fill_n(screen_.begin() + static_cast<std::ptrdiff_t>(offset), width, ' ');
    return *this;
  }
  DefinitionScreen& screen() { return screen_; }

 private:
  DefinitionScreen screen_;
};

// In a blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is empty.
std::string field_text(const DefinitionScreen& screen, std::size_t offset, std::size_t width) {
  std::string text(screen.data() + offset, width);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(DefinitionConversion, FieldsAreStoredAndShownBackInTheirStructure) {
  DefinitionScreenText typed;
  // Without blanks this is 1234, 5678, 12A0 and the reference 0111112 that the A in 12A0
  // announces: 4 + 4 + 4 + 7 = 19 digits.
  typed.put(376, "1 23 4 5678 12A0 011 1112");  // probable causes, blanks anywhere
  typed.put(1576, "3").put(1578, "01");         // the alert text from entry 3, no hardware entry
  typed.put(1584, "0022113 9A01114");
  AlertDefinitionRecord record;
  std::uint16_t error = 99;
  ASSERT_EQ(nm_definition_convert(Direction::to_record, error, record, typed.screen(), DigitSet()), rc::ok);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(std::to_integer<unsigned>(record.key.alert_number.bytes[0]), 0x47U);
  EXPECT_EQ(record.key.identifier.raw(), "DEF1  ");
  EXPECT_EQ(record.key.text_keys[0].view(), "PUMP");
  EXPECT_EQ(record.alert_type, 0x11);
  const CodePointField& probable = record.causes[0];
  EXPECT_EQ(probable.digit_count, 19);
  EXPECT_EQ(std::to_integer<unsigned>(probable.digits.bytes[0]), 0x12U);
  EXPECT_EQ(std::to_integer<unsigned>(probable.digits.bytes[1]), 0x34U);
  EXPECT_EQ(record.alert_text_entry, 0x30);
  EXPECT_EQ(record.hardware_entry, 0);
  EXPECT_EQ(record.override, Override::defined);
  // The screen's copy is left as typed.
  EXPECT_EQ(field_text(typed.screen(), 376, 150), "1 23 4 5678 12A0 011 1112");

  DefinitionScreen shown;
  ASSERT_EQ(nm_definition_convert(Direction::to_screen, error, record, shown, DigitSet()), rc::ok);
  EXPECT_EQ(field_text(shown, 0, 60), "4711" + std::string(50, '0') + "DEF1");
  // The blanks now follow the structure of the digits, one between code points and references, and
  // not the typing.
  EXPECT_EQ(field_text(shown, 376, 150), "1234 5678 12A0 0111112");
  EXPECT_EQ(field_text(shown, 1584, 150), "0022113 9A01114");
  EXPECT_EQ(field_text(shown, 1426, 150), "1111");
  // The entry digits that are not there stay blank, so that what is shown converts again.
  EXPECT_EQ(std::string(shown.data() + 1576, 2), "3 ");
  EXPECT_EQ(std::string(shown.data() + 1582, 2), "  ");
  EXPECT_EQ(shown[definition_screen::override], ' ');
  AlertDefinitionRecord again;
  ASSERT_EQ(nm_definition_convert(Direction::to_record, error, again, shown, DigitSet()), rc::ok);
  // Comparing raw bytes also covers the digits behind each field's count.
  EXPECT_EQ(text_of(std::span(reinterpret_cast<const char*>(&again), sizeof again)),
            text_of(std::span(reinterpret_cast<const char*>(&record), sizeof record)));
}

TEST(DefinitionConversion, RefusalsNameTheirField) {
  struct Case {
    std::size_t offset;
    std::size_t width;
    std::string_view text;
    Result result;
    std::uint16_t error;
  };
  // A field's error is 7 plus its DigitField number: probable causes 2 gives 9, hardware entry 12
  // gives 19. The text "78" is only half a code point.
  const Case cases[] = {
      {0, 54, "", msg::required_field_empty, 1}, {0, 4, "47A1", msg::malformed_field, 1},
      {50, 4, "00 0", msg::malformed_field, 1},  // all 54 digits are typed
      {364, 4, "5", msg::malformed_field, 7},    {364, 4, "", msg::required_field_empty, 7},
      {368, 8, "34G2", msg::malformed_field, 8}, {376, 150, "", msg::required_field_empty, 9},
      {376, 150, "78", msg::malformed_field, 9}, {1576, 2, "0", msg::malformed_field, 17},
      {1582, 2, "A", msg::malformed_field, 19},
  };
  for (const Case& c : cases) {
    DefinitionScreenText typed;
    // Clearing must come first, because "5" put over "11" would leave "51" and no longer be a
    // single digit.
    typed.clear(c.offset, c.width).put(c.offset, c.text);
    AlertDefinitionRecord record;
    std::uint16_t error = 99;
    EXPECT_EQ(nm_definition_convert(Direction::to_record, error, record, typed.screen(), DigitSet()),
              c.result)
        << c.offset << " " << c.text;
    EXPECT_EQ(error, c.error) << c.offset << " " << c.text;
  }
}

TEST(DefinitionConversion, ACountBeyondTheFieldIsShownAsFarAsItHoldsDigits) {
  AlertDefinitionRecord record{};
  record.causes[0].digit_count = 255;
  record.detailed_data.digit_count = 200;
  std::uint16_t error = 0;
  DefinitionScreen shown;
  // A byte that the conversion does not write stays '?', survives the removal of blanks below and
  // breaks the comparison.
  shown.fill('?');
  nm_definition_convert(Direction::to_screen, error, record, shown, DigitSet());
  std::string probable = field_text(shown, 376, 150);
  std::erase(probable, ' ');
  EXPECT_EQ(probable, std::string(most_field_digits, '0'));
  std::string detailed = field_text(shown, 1584, 150);
  std::erase(detailed, ' ');
  EXPECT_EQ(detailed, std::string(most_field_digits, '0'));
  // Nothing beyond the screen data's own fields.
  EXPECT_EQ(shown.back(), ' ');
}

TEST(FilterConversion, DigitsAreWrittenWithTheNodesCharacters) {
  // The characters stand for 0 to 15 in order, so b to e are 1 to 4 and k is 10, the digit A.
  const DigitSet letters("abcdefghijklmnop");
  FilterScreen screen = filter_screen_of("bcde", ' ', "k");
  MessageFilterRecord record;
  std::uint16_t error = 0;
  ASSERT_EQ(nm_filter_convert(Direction::to_record, error, record, screen, letters), rc::ok);
  EXPECT_EQ(std::to_integer<unsigned>(record.alert_number.bytes[0]), 0x12U);
  FilterScreen shown;
  nm_filter_convert(Direction::to_screen, error, record, shown, letters);
  EXPECT_EQ(text_of(shown).substr(0, 4), "bcde");
  EXPECT_EQ(shown[filter_screen::positions], 'k');
}

TEST(SqueezeBlanks, MovesTheOthersToTheFront) {
  // The length 7 leaves out the terminating null. The letters move to bytes 0 to 2, while bytes 3
  // to 6 keep their old "b  c".
  char text[] = " a b  c";
  EXPECT_EQ(nm_squeeze_blanks(text, 7), 3);
  EXPECT_EQ(std::string(text, 7), "abcb  c");
}

}  // namespace
}  // namespace qel::alerts
