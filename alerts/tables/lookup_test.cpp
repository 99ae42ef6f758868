/*
 * Checks how a request becomes a search key, how a definition scores against it and how numbers
 * are packed. Small helpers build requests, position codes and keys in memory, so the tests work
 * on free functions and DigitSet without opening a table.
 */
#include "alerts/tables/lookup.h"

#include <gtest/gtest.h>

namespace qel::alerts {
namespace {

// A request with the given texts; a text "#N" stands for kind N.
AlertRequest request_with(unsigned number, std::vector<std::string> texts, unsigned second = 0) {
  AlertRequest request{};
  request.alert_number = static_cast<std::uint16_t>(number);
  request.second_number = static_cast<std::uint16_t>(second);
  std::string area;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    AlertText& entry = request.texts[i];
    if (texts[i].starts_with("#")) {
      entry.kind = static_cast<std::uint16_t>(std::stoi(texts[i].substr(1)));
      // An entry with a kind adds nothing to the text area, so the offsets of later texts are
      // unaffected.
      continue;
    }
    entry = {texts[i].size(), 0, area.size()};
    area += texts[i];
  }
  request.text_count = static_cast<std::int16_t>(texts.size());
  request.text_area = area;
  return request;
}

PositionCodes codes(std::initializer_list<unsigned> given) {
  PositionCodes codes;
  codes.fill(unused_position);
  std::copy(given.begin(), given.end(), codes.begin());
  return codes;
}

// Reads the five digits as hexadecimal, so the packed digits 00042 compare equal to 0x00042, not
// to 42.
unsigned group(const DefinitionKey& key, std::size_t position) {
  unsigned value = 0;
  for (std::size_t digit = 0; digit < group_digits; ++digit)
    value = value * 16 + nibble_at(key.groups.bytes, position * group_digits + digit);
  return value;
}

TEST(SearchKey, TextsNumbersAndKindsFillTheirKeysAndGroups) {
  const AlertRequest request = request_with(4711, {"PUMP 7", "42", "#1234", "A1X9", "#12"}, 65535);
  // Codes 0 and 1, at the first and fifth positions, fill text keys 0 and 1; code 8 at the last
  // position takes the second number.
  const DefinitionKey key = search_key_for(request, codes({0, 5, 6, 7, 1, 15, 15, 15, 15, 8}), DigitSet());
  EXPECT_EQ(std::to_integer<unsigned>(key.alert_number.bytes[0]), 0x47U);
  EXPECT_EQ(std::to_integer<unsigned>(key.alert_number.bytes[1]), 0x11U);
  EXPECT_EQ(key.text_keys[0], "PUMP 7");
  EXPECT_EQ(key.text_keys[1], "12");
  EXPECT_EQ(group(key, 0), 0U);
  EXPECT_EQ(group(key, 1), 0x00042U);
  EXPECT_EQ(group(key, 2), 0x01234U);
  // Digits are read up to the first that is not one.
  EXPECT_EQ(group(key, 3), 0x0000A1U);
  EXPECT_EQ(group(key, 9), 0x65535U);
  EXPECT_TRUE(key.identifier.blank());
}

TEST(SearchKey, PositionsBeyondTheTextsInUseStayEmpty) {
  const AlertRequest request = request_with(1, {"7"});
  // One text is in use, so the positions with codes 6 and 0 have nothing to fill them.
  const DefinitionKey key = search_key_for(request, codes({5, 6, 0}), DigitSet());
  EXPECT_EQ(group(key, 0), 7U);
  EXPECT_EQ(group(key, 1), 0U);
  EXPECT_TRUE(key.text_keys[0].blank());
}

TEST(SearchKey, DigitsAreReadInTheNodesCharactersToo) {
  const AlertRequest request = request_with(1, {"qr9"});
  // By their place in the set q and r are 1 and 2; 9 is not in the set and is read as a plain
  // digit.
  const DefinitionKey key = search_key_for(request, codes({5}), DigitSet("pqrstuvwxyzabcde"));
  EXPECT_EQ(group(key, 0), 0x129U);
  EXPECT_EQ(DigitSet("pqrstuvwxyzabcde").four_digits(3412), "stqr");
}

// A definition key with text key 1 and the numeric groups given; 0 and "" are wildcards.
DefinitionKey definition(std::string text, std::vector<unsigned> groups) {
  DefinitionKey key{};
  key.text_keys[0] = text;
  for (std::size_t position = 0; position < groups.size(); ++position) {
    // Group values are split by 16, so 0x42 is stored as the digits 00042, matching how group
    // reads them.
    for (std::size_t digit = group_digits, value = groups[position]; digit-- > 0; value /= 16)
      set_nibble(key.groups.bytes, position * group_digits + digit, static_cast<unsigned>(value % 16));
  }
  return key;
}

TEST(MatchScore, WildcardsOnHigherCodesWinAndALaterSpecificValueAfterAWildcardDoesNotMatch) {
  // Position 1 a text key (code 0), positions 2 and 3 numeric (codes 5 and 6).
  const PositionCodes rank = codes({0, 5, 6});
  const DefinitionKey search = definition("PUMP", {0, 0x42, 0x7});
  const unsigned unused = 7 * unused_position;

  // The seven unused positions add 105, so the three matches score 116, 126 and 137.
  EXPECT_EQ(match_score(definition("PUMP", {0, 0x42, 0x7}), search, rank), 0 + 5 + 6 + unused);
  EXPECT_EQ(match_score(definition("PUMP", {0, 0x42, 0}), search, rank), 0 + 5 + 16 + unused);
  EXPECT_EQ(match_score(definition("PUMP", {0, 0, 0}), search, rank), 0 + 16 + 16 + unused);
  // The wildcard on code 5 comes first, so the equal value on code 6 no longer counts.
  EXPECT_FALSE(match_score(definition("PUMP", {0, 0, 0x7}), search, rank));
  // Here the blank text has code 2, which shuts out the equal group on code 5.
  EXPECT_FALSE(match_score(definition("", {0, 0x42, 0x7}), search, codes({2, 5})));
  // VALVE is neither equal to the searched text nor blank.
  EXPECT_FALSE(match_score(definition("VALVE", {0, 0x42, 0x7}), search, rank));
  EXPECT_LT(*match_score(definition("PUMP", {0, 0x42, 0}), search, rank),
            *match_score(definition("PUMP", {0, 0, 0}), search, rank));
}

TEST(PackedNumber, FourDecimalDigits) {
  // Zeros inside the number keep their places.
  const Bytes<2> packed = packed_alert_number(3001);
  EXPECT_EQ(std::to_integer<unsigned>(packed.bytes[0]), 0x30U);
  EXPECT_EQ(std::to_integer<unsigned>(packed.bytes[1]), 0x01U);
}

}  // namespace
}  // namespace qel::alerts
