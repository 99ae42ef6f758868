/*
 * Checks one dump line: offset 1 skips the x, so six bytes fill a line of up to 16, and an offset
 * past the end gives no bytes.
 */
#include "logging/trace_file/trace_text.h"

#include <gtest/gtest.h>

namespace qel::logging {
namespace {

TEST(TraceText, ALineEndsWithTheBytesAndHidesWhatCannotBeShown) {
  const std::string bytes("xA\0\x1B\xE9 z", 7);
  const DumpLine line = DBCS_Display(text_bytes(bytes), 1, dump_line_bytes, {.blanks_between_bytes = true});
  EXPECT_EQ(line.hexadecimal, "41 00 1B E9 20 7A ");
  EXPECT_EQ(line.characters, "A... z");
  EXPECT_EQ(DBCS_Display(text_bytes(bytes), 20, 2).hexadecimal, "");
}

}  // namespace
}  // namespace qel::logging
