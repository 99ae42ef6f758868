/*
 * Runs the national calls in one sequence and compares their answers with the platform's own
 * functions and with fixed expectations. The process code page outlives the test, so it is changed
 * only after the other checks.
 */
#include "platform/national/national_calls.h"

#include <gtest/gtest.h>

#include "platform/national/national.h"
#include "qel/dos_rc.h"

namespace qel {
namespace {

TEST(NationalCalls, GiveTheProcessCodePageFirstAndTheLeadBytesOfAPage) {
  std::uint16_t pages[8];
  std::uint16_t length = 0;
  ASSERT_EQ(DosGetCp(sizeof pages, pages, &length), 0);
  EXPECT_EQ(pages[0], platform::process_code_page());
  // Eight prepared pages and the process page make nine, one more than the buffer holds, so this
  // expects 16 bytes and covers the cut.
  EXPECT_EQ(length, 2 * std::min<std::size_t>(8, 1 + platform::prepared_code_pages().size()));

  const CountryCode japanese{81, 932};
  std::uint8_t ranges[16];
  ASSERT_EQ(DosGetDBCSEv(sizeof ranges, &japanese, ranges), 0);
  EXPECT_NE(ranges[0], 0) << "code page 932 has lead bytes";
  const CountryCode western{1, 850};
  ASSERT_EQ(DosGetDBCSEv(sizeof ranges, &western, ranges), 0);
  EXPECT_EQ(ranges[0], 0);
  EXPECT_EQ(ranges[1], 0);
  // One byte cannot hold even the closing zero pair.
  EXPECT_EQ(DosGetDBCSEv(1, &japanese, ranges), dos_rc::buffer_overflow);

  CountryInformation information;
  ASSERT_EQ(DosGetCtryInfo(sizeof information, &western, &information, &length), 0);
  EXPECT_EQ(information.code_page, 850);
  EXPECT_EQ(length, sizeof information);

  ASSERT_EQ(DosSetProcCp(932, 0), 0);
  EXPECT_EQ(platform::process_code_page(), 932);
  EXPECT_EQ(DosSetProcCp(4711, 0), dos_rc::invalid_code_page);
}

}  // namespace
}  // namespace qel
