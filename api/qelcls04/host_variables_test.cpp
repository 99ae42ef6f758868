// Where host variables lie in a row, and what a NULL sends.
#include <gmock/gmock.h>

#include <cstring>

#include "api/qelcls04/layout.h"
#include "qel/sql/msg.h"

namespace qel::sql {
namespace {

// Pins the row rules that request building leans on: where padding goes before an indicator, a
// length prefix and a value, which host variables are refused, and what stands in for a NULL. One
// test works from single offsets up, the next follows a whole descriptor through checking, layout
// and address setting, and the last ones cover refusals and substitutes. The expected numbers are
// byte positions in a row, so a change to alignment shows here first.
TEST(HostVariables, AlignThePartsOfAVariable) {
  const struct {
    std::uint16_t type;
    std::uint32_t offset;
    std::uint16_t wide;
    std::uint16_t indicator_pad, data_pad, prefix;
  } cases[] = {
      {type::smallint + type::nullable, 3, 0, 1, 0, 0},  // indicator at 4, data at 6
      {type::floating, 2, 1, 0, 2, 0},
      {type::floating, 2, 0, 0, 0, 0},
      {type::varchar, 5, 0, 0, 1, 2},
      {type::short_string + type::nullable, 1, 0, 1, 0, 1},
      {type::decimal, 3, 1, 0, 0, 0},
  };
  for (const auto& one : cases) {
    // Starting from 9, which no case expects, shows that each output is written even when the
    // answer is 0.
    std::uint16_t indicator_pad = 9, data_pad = 9, prefix = 9;
    QEL_DB_ALIGN(one.type, one.offset, 4, one.wide, &indicator_pad, &data_pad, &prefix);
    EXPECT_EQ(indicator_pad, one.indicator_pad) << one.type;
    EXPECT_EQ(data_pad, one.data_pad) << one.type;
    EXPECT_EQ(prefix, one.prefix) << one.type;
  }
}

TEST(HostVariables, ADecimalWhoseScaleExceedsItsPrecisionIsTurnedAround) {
  struct {
    SqlDescriptor head;
    DescriptorEntry entries[2];
  } descriptor;
  descriptor.head.used = 2;
  // The low byte is the precision and the high byte the scale: 0x0705 is scale 7 in precision 5,
  // and 0x0507 is precision 7, which takes 7 / 2 + 1 = 4 bytes.
  descriptor.entries[0] = {.type = type::decimal, .length = 0x0705};
  descriptor.entries[1] = {.type = type::smallint + type::nullable, .length = 2};
  std::uint32_t row = 0;
  std::uint16_t prefixed = 0, boundary = 0;
  // The unchecked kind accepts the nullable entry although it has no indicator address; the
  // checked kind answers no_indicator in that case.
  ASSERT_EQ(
      QEL_DB_CHKDATA(&descriptor.head, nullptr, LayoutKind::input_unchecked, &row, &prefixed, &boundary),
      rc::ok);
  EXPECT_EQ(descriptor.entries[0].length, 0x0507);
  // 4 bytes of decimal, a pad, the indicator at 4, the small integer at 6.
  const RowLayout layout = lay_out(descriptor.head);
  EXPECT_EQ(layout.variables[0].bytes, 4u);
  EXPECT_EQ(layout.variables[1].indicator, 4u);
  EXPECT_EQ(layout.variables[1].data, 6u);
  EXPECT_EQ(row, 8u);
  EXPECT_EQ(boundary, 2);
  EXPECT_EQ(prefixed, 1);
  EXPECT_EQ(QEL_DB_SETVAR(&descriptor.head, 0, 0), 2);
  EXPECT_EQ(descriptor.entries[1].indicator.value(), 4u);
  EXPECT_EQ(descriptor.entries[1].data.value(), 6u);
}

TEST(HostVariables, AreCheckedBeforeTheyAreSent) {
  struct {
    SqlDescriptor head;
    DescriptorEntry entry;
  } descriptor;
  descriptor.head.used = 1;
  const struct {
    DescriptorEntry entry;
    Result result;
  } cases[] = {
      {{.type = type::integer + type::nullable, .length = 4}, msg::no_indicator},
      {{.type = 999, .length = 4}, msg::bad_host_type},
      {{.type = type::varchar, .length = 4, .subtype = 2}, msg::bad_subtype},
      {{.type = type::varchar, .length = 4, .subtype = 1}, rc::ok},
  };
  for (const auto& one : cases) {
    descriptor.entry = one.entry;
    std::uint32_t row = 0;
    EXPECT_EQ(QEL_DB_CHKDATA(&descriptor.head, nullptr, LayoutKind::input, &row, nullptr, nullptr),
              one.result)
        << one.entry.type;
  }
  // With an area that names representation 4, a short string is refused as a type.
  ConversionArea other_side{};
  other_side.representation = 4;
  descriptor.entry = {.type = type::short_string, .length = 4};
  EXPECT_EQ(QEL_DB_CHKDATA(&descriptor.head, &other_side, LayoutKind::input, nullptr, nullptr, nullptr),
            msg::bad_host_type);
}

TEST(HostVariables, ANullSendsTheSubstituteOfItsType) {
  const struct {
    std::uint16_t type, length;
    std::string substitute;
  } cases[] = {
      {type::varchar + type::nullable, 10, std::string(12, ' ')},
      {type::fixed_char + type::nullable, 3, "   "},
      {type::vargraphic + type::nullable, 2, std::string(6, '\0')},
      {type::decimal + type::nullable, 0x0205, std::string("\0\0\x0A", 3)},
      {type::integer + type::nullable, 4, std::string(4, '\0')},
  };
  for (const auto& one : cases) {
    // The filler shows a write that runs too far: for varchar 10 the substitute covers the 2
    // prefix bytes and 10 value bytes, and byte 12 must still be 'x'.
    std::string written(16, 'x');
    QEL_DB_DEFTYPE(one.type, one.length, 0, written.data());
    EXPECT_EQ(written.substr(0, one.substitute.size()), one.substitute) << one.type;
    EXPECT_EQ(written[one.substitute.size()], 'x') << one.type;
  }
}

}  // namespace
}  // namespace qel::sql
