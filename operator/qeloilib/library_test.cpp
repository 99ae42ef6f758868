// The parts of the library that need neither a node nor a terminal.
#include <gtest/gtest.h>

#include "operator/qeloilib/keys.h"
#include "operator/qeloilib/texts.h"

namespace qel::oi {
namespace {

PanelData one_number(char radix, std::uint16_t size, char fill = ' ') {
  PanelData data{.length = size};
  EXPECT_TRUE(
      data.add({.type = 'I', .element_length = size, .radix = radix, .fill = fill, .element_count = 1}));
  data.resize(0);
  return data;
}

TEST(PanelData, ReadsAndShowsNumbers) {
  const struct {
    char radix;
    std::uint16_t size;
    char fill;
    std::string typed, outcome;
  } cases[] = {{'H', 4, '0', "ffff    ", "0000FFFF"},    {'D', 2, ' ', "12 34", "   12"},
               {'D', 2, ' ', "  0  ", "     "},          {'D', 2, '0', "     ", "00000"},
               {'D', 2, ' ', "12X4 ", "invalid at 2"},   {'O', 2, ' ', " 8    ", "invalid at 1"},
               {'D', 2, ' ', "-1   ", "invalid at 0"},   {'D', 2, ' ', "70000", "too large"},
               {'D', 4, ' ', "4294967296", "too large"}, {'D', 4, ' ', "4294967295", "4294967295"}};
  for (const auto& [radix, size, fill, typed, outcome] : cases) {
    PanelData data = one_number(radix, size, fill);
    ASSERT_EQ(data.display.size(), typed.size());
    std::ranges::copy(typed, data.display.begin());
    const std::optional<FieldError> error = data.read_numbers();
    data.ITODISP();
    EXPECT_EQ(!error                    ? data.editable_text()
              : error->invalid_position ? "invalid at " + std::to_string(*error->invalid_position)
                                        : "too large",
              outcome);
  }
}

TEST(PanelData, KeepsFieldsWithinTheData) {
  PanelData data = one_number('D', 4);
  EXPECT_FALSE(data.add({.offset = 2, .element_length = 1, .element_count = 3}));
  EXPECT_FALSE(data.add({.type = 'I', .element_length = 3, .element_count = 1}));
  data.resize(1);
  EXPECT_EQ(data.values.size(), 4U);
  EXPECT_EQ(data.layout()->elements()[1].type, DataType::i32);
}

TEST(Legend, FlowsIntoLinesThatEndWithTheMoreKey) {
  definitions::KeySetRecord keys = default_key_set();
  EXPECT_EQ(SHOWFKEYS(keys), std::vector<LegendLine>{"F1=Help F10=Actions"});

  std::ranges::fill(keys.labels, "Longword");
  keys.commands[1] = "%MORE";
  keys.labels[1] = "More";
  const std::vector<LegendLine> lines = SHOWFKEYS(keys);
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_TRUE(lines[0].view().starts_with("F1=Longword F3=Longword"));
  EXPECT_NE(lines[3].view().find("SF10=Longword"), std::string::npos);
  for (const LegendLine& line : lines) EXPECT_TRUE(line.raw().ends_with(" F2=More "));
}

TEST(ViewStack, KeepsTheHomeViewWhenFull) {
  ViewStack stack;
  stack.reset("HOME");
  for (int view = 1; view <= 40; ++view) stack.push("V" + std::to_string(view));
  Name current = "V40";
  for (int view = 39; view >= 10; --view)
    EXPECT_EQ((current = stack.pop(current)).str(), "V" + std::to_string(view));
  EXPECT_EQ(stack.pop(current).str(), "HOME");
  EXPECT_EQ(stack.pop("HOME").str(), "HOME");
}

TEST(Texts, AreSplitForPopUpsAndAlerts) {
  const std::string first(45, 'a'), second(24, 'b');
  EXPECT_EQ(OIF894(first + ' ' + second).str(), "  " + first + std::string(3 + 13, ' ') + second);
  EXPECT_EQ(OIF440("one\r\n\n" + std::string(81, 'x')),
            (std::vector<Text<80>>{"one", "", std::string(80, 'x'), "x"}));
}

}  // namespace
}  // namespace qel::oi
