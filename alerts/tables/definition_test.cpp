/*
 * Builds definition records in memory and checks what is read from them, which field a refusal
 * names and which conditions only warn. The records start from one that passes the check, and a
 * test then changes single fields, so that the expected error number can be traced to that change.
 * The same inconsistencies are seen both ways: as failures of the check and as warnings of the
 * reader. The last test sets digit counts above what a field can hold.
 */
#include "alerts/tables/definition.h"

#include <gtest/gtest.h>

#include "alerts/tables/messages.h"

namespace qel::alerts {
namespace {

// A field of hexadecimal digits as written, such as "1234 A0311 1".
CodePointField field(std::string_view written) {
  // The digits start as zeros, which the tests with too large a count rely on.
  CodePointField field{};
  std::size_t count = 0;
  for (const char c : written) {
    if (c == ' ') continue;
    // Takes 0 to 9 and capital A to F: 'C' gives 12. Other characters, small letters included, are
    // not refused and give wrong values.
    const unsigned value = c <= '9' ? c - '0' : c - 'A' + 10;
    set_nibble(field.digits.bytes, count++, value);
  }
  field.digit_count = static_cast<std::uint8_t>(count);
  return field;
}

// Passes the check with the least content: it names no user, install or failure cause, so the
// undetermined actions are needed. Entries, resource type and detailed data stay 0 or empty, which
// is allowed.
AlertDefinitionRecord plain_record() {
  AlertDefinitionRecord record{};
  record.key.identifier = "DEF1";
  record.alert_type = 0x11;
  record.description.bytes[0] = std::byte{0x34};
  record.description.bytes[1] = std::byte{0x12};
  record.causes[static_cast<std::size_t>(CauseField::probable_causes)] = field("7856");
  record.causes[static_cast<std::size_t>(CauseField::undetermined_actions)] = field("1111");
  record.override = Override::defined;
  return record;
}

// Gives a reference, so that an assignment to the result changes the record itself.
CodePointField& at(AlertDefinitionRecord& record, CauseField which) {
  return record.causes[static_cast<std::size_t>(which)];
}

TEST(DefinitionRecord, AGoodRecordIsReadIntoCodePointsAndReferences) {
  AlertDefinitionRecord record = plain_record();
  // Three code points: 7856 announces nothing, 12A0 is followed by the data reference 01 11 11 2,
  // and 45E0 by the index reference 91.
  at(record, CauseField::probable_causes) = field("7856 12A0 0111112 45E0 91");
  record.detailed_data = field("0022113 9A01114");
  record.alert_text_entry = 0x20;
  record.hardware_entry = 0x30;
  Definition definition;
  std::vector<Problem> warnings;
  EXPECT_FALSE(read_definition_record(record, definition, [&](const Problem& p) { warnings.push_back(p); }));
  EXPECT_TRUE(warnings.empty());
  // The reader cuts only at a null character, so the two padding blanks of the six-character
  // identifier remain.
  EXPECT_EQ(definition.identifier, "DEF1  ");
  EXPECT_EQ(definition.alert_type, 0x11);
  EXPECT_EQ(definition.description, 0x3412);
  const CodePoints& probable = definition[CauseField::probable_causes];
  EXPECT_EQ(probable.points, (std::vector<std::uint16_t>{0x7856, 0x12A0, 0x45E0}));
  ASSERT_EQ(probable.references.size(), 2U);
  EXPECT_EQ(probable.references[0].key, 0x82);
  EXPECT_EQ(probable.references[0].bytes, (std::array<std::uint8_t, 3>{0x01, 0x11, 0x11}));
  // The data identifier is any two digits; the encoding must be 11.
  EXPECT_EQ(probable.references[0].text_entry, 2);
  EXPECT_EQ(probable.references[1].key, 0x83);
  EXPECT_EQ(probable.references[1].bytes[0], 0x91);
  ASSERT_EQ(definition.detailed_data.size(), 2U);
  EXPECT_EQ(definition.detailed_data[1].bytes, (std::array<std::uint8_t, 3>{0x9A, 0x01, 0x11}));
  EXPECT_EQ(definition.detailed_data[1].text_entry, 4);
  EXPECT_EQ(definition.alert_text_entry, 2);
  EXPECT_EQ(definition.hardware_entry, 3);
}

struct FailingCase {
  const char* what;
  std::function<void(AlertDefinitionRecord&)> change;
  Result result;
  std::uint16_t error_number;
};

TEST(DefinitionRecord, TheCheckGivesTheFirstFieldThatFailsWithItsErrorNumber) {
  // The last three cases read without failure and are refused only as inconsistencies. Among the
  // others, 0xA0 has the entry 10, above 9; 0x05 has a high half of 0 without being 0; and 0022123
  // has the encoding 12.
  const std::vector<FailingCase> cases{
      {"alert type", [](auto& r) { r.alert_type = 0x04; }, msg::malformed_field, 7},
      {"description", [](auto& r) { r.description = {}; }, msg::required_field_empty, 8},
      {"no probable cause", [](auto& r) { at(r, CauseField::probable_causes) = {}; },
       msg::required_field_empty, 9},
      {"half a code point", [](auto& r) { at(r, CauseField::probable_causes) = field("785"); },
       msg::malformed_field, 9},
      {"eleven code points",
       [](auto& r) {
         // Eleven code points are 44 digits and fit in the field, so it is the limit of ten that
         // refuses them.
         at(r, CauseField::probable_causes) = field("1111 1111 1111 1111 1111 1111 1111 1111 1111 1111 1111");
       },
       msg::malformed_field, 9},
      {"encoding not 11", [](auto& r) { at(r, CauseField::probable_causes) = field("12A0 0122121"); },
       msg::malformed_field, 9},
      {"text entry 0", [](auto& r) { at(r, CauseField::probable_causes) = field("12A0 0122110"); },
       msg::malformed_field, 9},
      {"set index", [](auto& r) { at(r, CauseField::probable_causes) = field("12E0 31"); },
       msg::malformed_field, 9},
      {"user causes without actions", [](auto& r) { at(r, CauseField::user_causes) = field("2222"); },
       msg::required_field_empty, 11},
      {"install causes without actions", [](auto& r) { at(r, CauseField::install_causes) = field("2222"); },
       msg::required_field_empty, 13},
      {"failure causes without actions", [](auto& r) { at(r, CauseField::failure_causes) = field("2222"); },
       msg::required_field_empty, 15},
      {"no cause and no undetermined actions", [](auto& r) { at(r, CauseField::undetermined_actions) = {}; },
       msg::required_field_empty, 16},
      {"alert text entry", [](auto& r) { r.alert_text_entry = 0xA0; }, msg::malformed_field, 17},
      {"hardware entry", [](auto& r) { r.hardware_entry = 0x05; }, msg::malformed_field, 19},
      {"detailed data", [](auto& r) { r.detailed_data = field("0022123"); }, msg::malformed_field, 20},
      {"user actions alone", [](auto& r) { at(r, CauseField::user_actions) = field("3333"); },
       msg::inconsistent_definition, 11},
      {"undetermined actions next to causes",
       [](auto& r) {
         // The causes have their actions here, so the only thing left to object to is the
         // undetermined action 1111 from plain_record.
         at(r, CauseField::failure_causes) = field("2222");
         at(r, CauseField::failure_actions) = field("3333");
       },
       msg::inconsistent_definition, 16},
      {"resource type without alert text", [](auto& r) { r.resource_type = 0x01; },
       msg::inconsistent_definition, 18},
  };
  // Shows first that the unchanged record passes; otherwise a case could fail for a reason other
  // than its change.
  EXPECT_FALSE(check_definition_record(plain_record()));
  for (const FailingCase& test : cases) {
    // A fresh record for each case keeps the changes from adding up.
    AlertDefinitionRecord record = plain_record();
    test.change(record);
    const std::optional<Problem> problem = check_definition_record(record);
    ASSERT_TRUE(problem) << test.what;
    EXPECT_EQ(problem->result, test.result) << test.what;
    EXPECT_EQ(problem->error_number, test.error_number) << test.what;
  }
}

TEST(DefinitionRecord, InconsistenciesAreWarningsWhenTheResourceReads) {
  AlertDefinitionRecord record = plain_record();
  at(record, CauseField::install_actions) = field("3333");
  record.resource_type = 0x01;
  Definition definition;
  std::vector<std::uint16_t> warned;
  EXPECT_FALSE(
      read_definition_record(record, definition, [&](const Problem& p) { warned.push_back(p.insert); }));
  // The warnings come in the order in which the reader meets them: the install actions in the loop
  // over the causes, the resource type at the end.
  EXPECT_EQ(warned, (std::vector<std::uint16_t>{635 + 2, 641}));
  // There are no install causes, so the digits 3333 were not read at all.
  EXPECT_TRUE(definition[CauseField::install_actions].empty());
}

TEST(DefinitionRecord, ACountAboveTheFieldIsReadNoFurtherThanTheField) {
  AlertDefinitionRecord record = plain_record();
  CodePointField& probable = at(record, CauseField::probable_causes);
  probable = field("1111 1111 1111 1111 1111 1111 1111 1111 1111 1111");
  // The forty digits written are followed by 36 zeros that now count too, and the eleventh code
  // point, 0000, is already one too many.
  probable.digit_count = 255;
  // Seventy-six digits hold nineteen code points, more than ten.
  Definition definition;
  const auto problem = read_definition_record(record, definition, [](const Problem&) {});
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->error_number, 9);
  record.detailed_data.digit_count = 255;
  // The probable causes must be good again, because they are read before the detailed data and
  // would give error 9. The detailed data then fails on its first seven zeros, whose encoding is
  // 00 and not 11.
  at(record, CauseField::probable_causes) = field("7856");
  EXPECT_EQ(check_definition_record(record)->error_number, 20);
}

}  // namespace
}  // namespace qel::alerts
