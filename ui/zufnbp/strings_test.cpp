/*
 * Checks the notebook's string functions with two tables: a made-up one with a single lead-byte
 * range and the notebook's own, which has none. Running the same bytes through both shows what the
 * ranges change. The last test builds a table from the system and compares it with what the
 * national calls answer directly.
 */
#include "ui/zufnbp/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/national/national_calls.h"

namespace qel::notebook {
namespace {

// A table whose lead bytes are 0x81 to 0x9F, as a double-byte page has them.
LeadByteTable double_byte() {
  LeadByteTable table;
  table.ranges[0] = {0x81, 0x9F};
  return table;
}

TEST(NotebookStrings, ALeadByteThatWouldEndTheCopyBecomesABlank) {
  char buffer[4] = {'x', 'x', 'x', 'x'};
  // At index 2 the lead byte 0x81 would be the third and last byte written, so a blank takes its
  // place; the x at index 3 shows that nothing is written past the limit.
  copy_text_at_most(double_byte(), buffer, "ab\x81\x40", 3);
  EXPECT_EQ(std::string(buffer, 4), "ab x");
  copy_text_at_most(notebook_table(), buffer, "ab\x81\x40", 3);
  EXPECT_EQ(std::string(buffer, 4), "ab\x81x") << "without ranges every byte is a character";
  copy_text_at_most(double_byte(), buffer, "ab", 4);
  EXPECT_STREQ(buffer, "ab");
}

TEST(NotebookStrings, ComparingFoldsLettersButNotTheBytesOfADoubleByteCharacter) {
  EXPECT_EQ(compare_texts(notebook_table(), "abc", "ABC"), 0);
  EXPECT_EQ(compare_texts(notebook_table(), "abc", "ABD"), 'C' - 'D');
  EXPECT_EQ(compare_texts(notebook_table(), "ab", "abc"), -'C') << "the bytes upper-cased";
  // The literals are split because a hexadecimal escape takes in every hex digit after it: in one
  // piece, the a would belong to the number. The trail bytes give 97 - 65 = 32.
  EXPECT_EQ(compare_texts(double_byte(),
                          "\x81"
                          "a",
                          "\x81"
                          "A"),
            'a' - 'A')
      << "a trail byte as it is";
  EXPECT_EQ(compare_texts(notebook_table(),
                          "\x81"
                          "a",
                          "\x81"
                          "A"),
            0);
  EXPECT_EQ(compare_texts_exactly("abc", "ABC"), 'a' - 'A');
  EXPECT_EQ(compare_texts_exactly("abc", "abc"), 0);
}

TEST(NotebookStrings, FindingSkipsTrailBytesAndStepsOverWholeCharacters) {
  // With ranges, the ~ at index 2 is the trail byte of 0x81 and the one at index 3 stands alone;
  // index 4 is the end.
  const char text[] = "x\x81~~";
  EXPECT_EQ(find_character(double_byte(), text, '~'), text + 3);
  EXPECT_EQ(find_character(notebook_table(), text, '~'), text + 2);
  EXPECT_EQ(find_character(double_byte(), text, '\0'), text + 4);
  EXPECT_EQ(find_character(double_byte(), "ab\x81", 'z'), nullptr) << "a lead byte before the end ends it";
  EXPECT_EQ(find_character(double_byte(), "abc", 'z'), nullptr);
  EXPECT_EQ(next_character(double_byte(), text + 1), text + 3);
  EXPECT_EQ(next_character(notebook_table(), text + 1), text + 2);
  const char cut[] = "\x81";
  // A lead byte with the end behind it counts as one byte, so the step lands on the zero and not
  // beyond it.
  EXPECT_EQ(next_character(double_byte(), cut), cut + 1);
  EXPECT_EQ(upper_case('q'), 'Q');
  EXPECT_EQ(upper_case('\x81'), '\x81');
  // Three zeroed bytes with two filled leave the third as the end of the text.
  char filled[3] = {};
  fill_bytes(filled, 2, '-');
  EXPECT_STREQ(filled, "--");
  EXPECT_EQ(text_length("four"), 4u);
}

TEST(NotebookStrings, ACountrysTableTakesTheProcessCodePageAndItsLeadBytes) {
  std::uint16_t code_pages[1] = {};
  std::uint16_t length = 0;
  ASSERT_EQ(DosGetCp(sizeof code_pages, code_pages, &length), 0);
  const LeadByteTable table = LeadByteTable::of_country(0);
  EXPECT_EQ(table.code_page, code_pages[0]);
  const CountryCode code{0, code_pages[0]};
  std::uint8_t ranges[16] = {};
  // Asked with the same code page that the table took, so the first pairs must agree on whatever
  // page the process runs, a zero pair included.
  ASSERT_EQ(DosGetDBCSEv(sizeof ranges, &code, ranges), 0);
  EXPECT_EQ(table.ranges[0], std::make_pair(ranges[0], ranges[1]));
  char buffer[4] = {};
  copy_text_at_most(0, buffer, "abc", 4);
  EXPECT_STREQ(buffer, "abc");
}

}  // namespace
}  // namespace qel::notebook
