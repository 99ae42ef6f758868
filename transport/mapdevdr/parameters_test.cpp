/*
 * Feeds the parameter file reader, the check of a parameter set and the message texts with small
 * literal inputs and compares what comes back. The file tests go through read(), which parses a
 * string and gathers the adapters together with the messages shown on the way, so that a test can
 * judge both. Expected sets start from the defaults with single pools changed. The tests share no
 * state, so they can run in any order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/core/node.h"
#include "qel/map/text.h"
#include "transport/mapdevdr/console.h"
#include "transport/mapdevdr/driver_rig.h"
#include "transport/mapdevdr/parameters.h"

namespace qel::map::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct Reading {
  std::vector<AdapterSection> adapters;
  std::vector<Shown> shown;
};

// The callback stands in for the console: it keeps each message number with its insert in the
// order shown, so a comparison also checks the order.
Reading read(std::string_view file) {
  Reading reading;
  reading.adapters = read_parameters(file, [&](std::uint16_t message, std::uint16_t insert) {
    reading.shown.push_back({message, insert});
  });
  return reading;
}

// The other pools keep their defaults, so a status in the tests below can be traced to the one
// changed pair.
ParameterSet with(Pool pool, PoolSize size) {
  ParameterSet set = default_parameters();
  set[static_cast<std::size_t>(pool)] = size;
  return set;
}

TEST(ParameterFile, ASectionGivesAnAdapter) {
  const Reading reading = read("# 3 0 D000 ;");
  EXPECT_THAT(reading.shown, IsEmpty());
  ASSERT_EQ(reading.adapters.size(), 1u);
  EXPECT_EQ(reading.adapters[0].table_index, 0);
  EXPECT_EQ(reading.adapters[0].card, 3);
  // The file gives a segment, and the address is sixteen times that: D000 becomes 0xD0000.
  EXPECT_EQ(reading.adapters[0].window_address, 0xD0000u);
  EXPECT_EQ(reading.adapters[0].pending, default_parameters());
  EXPECT_EQ(io_base(3), 0xEA0);
  // Ending inside the section sets the adapter up all the same.
  const Reading unended = read("# 3 0 D000");
  EXPECT_THAT(unended.shown, ElementsAre(Shown{text::delimiter_not_found, 0}));
  ASSERT_EQ(unended.adapters.size(), 1u);
  EXPECT_EQ(unended.adapters[0].window_address, 0xD0000u);
}

TEST(ParameterFile, WhatIsWrongIsShownAndSkipped) {
  struct Case {
    const char* file;
    std::vector<Shown> shown;
    std::vector<std::uint16_t> indexes;  // of the adapters that remain
  };
  // A refused section still uses up its table index: after D100 is turned down, the adapter on
  // card 4 has index 1, and after four bad sections the fifth has index 4. A wrong pool entry
  // costs the section its entries but not the adapter, and message 9 says so. A $ ends the
  // reading, so the section for card 4 behind it yields neither an adapter nor a message. Text
  // between sections is skipped.
  const Case cases[] = {
      {"no sections", {{11, 0}}, {}},
      {"# 3 0 D100 ; # 4 0 D200 ;", {{4, 3}}, {1}},
      {"# 16 0 D000 ; # 003 0 D000 ; # x 0 D000 ; # ; # 4 1 E000 $",
       {{10, 0}, {10, 0}, {10, 0}, {10, 0}},
       {4}},
      {"# 3 0 D000 d1 80 256 ;", {{6, 0}, {9, 0}}, {0}},
      {"# 3 0 D000 d1 70000 256 ;", {{6, 0}, {9, 0}}, {0}},
      {"# 3 0 D000 d1 24 ;", {{7, 0}, {9, 0}}, {0}},
      {"# 3 0 D000 d9 24 256 ; # 4 0 D000 ;", {{5, 0}, {9, 0}}, {0, 1}},
      {"# 3 0 D000 d2 64 8177 ;", {{8, 0}, {9, 0}}, {0}},
      {"# 3 0 D000 $ # 4 0 D200 ;", {}, {0}},
      {"# 3 0 D000 d1", {{6, 0}, {9, 0}, {11, 0}}, {0}},
      {"# 3 0 D000 ; junk between # 4 0 D200 ; no more", {}, {0, 1}},
  };
  for (const Case& test : cases) {
    const Reading reading = read(test.file);
    EXPECT_THAT(reading.shown, ElementsAreArray(test.shown)) << test.file;
    std::vector<std::uint16_t> indexes;
    for (const AdapterSection& adapter : reading.adapters) indexes.push_back(adapter.table_index);
    EXPECT_EQ(indexes, test.indexes) << test.file;
    for (const AdapterSection& adapter : reading.adapters) {
      if (!test.shown.empty() && test.shown.back().message == 9) {
        EXPECT_EQ(adapter.pending, default_parameters()) << test.file;
      }
    }
  }
}

TEST(ParameterFile, PoolEntriesReplaceTheirPairs) {
  // A # without a space after it, lower-case hexadecimal, upper-case pool names, and tabs and line
  // ends between words are accepted.
  const Reading reading = read("#3 0 d000\n\tD2 10 2000\r\nT3 0 5 ;");
  EXPECT_THAT(reading.shown, IsEmpty());
  ASSERT_EQ(reading.adapters.size(), 1u);
  ParameterSet expected = with(Pool::d2, {10, 2000});
  // The file says 5, but sizes are made even, so the adapter keeps 6.
  expected[static_cast<std::size_t>(Pool::t3)] = {0, 6};
  EXPECT_EQ(reading.adapters[0].pending, expected);
  // A wrong entry drops the good ones before it too.
  const Reading dropped = read("# 3 0 D000 d2 10 2000 t9 1 1 ;");
  EXPECT_EQ(dropped.adapters[0].pending, default_parameters());
}

TEST(ParameterFile, TheSampleDescribesTwoAdapters) {
  const Reading reading =
      read(qel::test::read_file(platform::installation_directory() + "/bin/MAPDEVDR.PRM"));
  EXPECT_THAT(reading.shown, IsEmpty());
  ASSERT_EQ(reading.adapters.size(), 2u);
  EXPECT_EQ(reading.adapters[1].card, 4);
  EXPECT_EQ(reading.adapters[1].pending, with(Pool::d2, {24, 800}));
}

TEST(ParameterFile, ReadingStopsAtSixteenAdapters) {
  std::string file;
  // The cards run from 0 to 15 and then 0 again, so the seventeenth section is well formed and yet
  // left out, without a message.
  for (int card = 0; card < 17; ++card) file += "# " + std::to_string(card % 16) + " 0 D000 ; ";
  const Reading reading = read(file);
  EXPECT_THAT(reading.shown, IsEmpty());
  EXPECT_EQ(reading.adapters.size(), most_adapters);
}

TEST(Parameters, TheCheckCompletesAndLimitsASet) {
  struct Case {
    ParameterSet set;
    Status status;
  };
  // Limits differ by pool: a count of 0 is refused for d1 and accepted for t2. The last two sets
  // get past the checks of count and size but ask for too much memory.
  const Case cases[] = {
      {with(Pool::d1, {0xFFFF, 0xFFFF}), Status::done},
      {with(Pool::d1, {0, 256}), Status::count_out_of_range},
      {with(Pool::d2, {65, 16}), Status::count_out_of_range},
      {with(Pool::t1, {24, 199}), Status::done},  // made even: 200
      {with(Pool::t1, {24, 514}), Status::size_out_of_range},
      {with(Pool::t2, {0, 3}), Status::done},
      {with(Pool::t2, {1, 4000}), Status::done},
      {with(Pool::t2, {0, 8178}), Status::done},
      // 65,534 and its header do not wrap to a few bytes.
      {with(Pool::t2, {1, 65534}), Status::exceeds_memory},
      {with(Pool::t3, {64, 1008}), Status::exceeds_memory},
  };
  for (const Case& test : cases) {
    // The check writes into the set it is given, as the change from 199 to 200 shows, so it works
    // on a copy.
    ParameterSet set = test.set;
    EXPECT_EQ(check_parameters(set), test.status) << &test - cases;
  }
  ParameterSet odd = with(Pool::t1, {24, 199});
  ASSERT_EQ(check_parameters(odd), Status::done);
  EXPECT_EQ(odd[static_cast<std::size_t>(Pool::t1)], (PoolSize{24, 200}));
}

TEST(Messages, TheBoundTextsTakeTheAdaptersNumber) {
  EXPECT_EQ(message_line(text::invalid_window_segment, 3),
            "MAP0004: Physical Adapter 3 :  Invalid Window Segment\n");
  EXPECT_EQ(message_line(text::defaults_used, 12),
            "MAP0009: Logical Adapter 12:  Default configuration parameters used\n");
  EXPECT_EQ(message_line(text::delimiter_not_found, 0), "MAP0011: Parameter file delimiter not found\n");
  // Texts exist for 1 to 11; the number after them gives an empty line.
  for (std::uint16_t message = 1; message <= 11; ++message) EXPECT_FALSE(message_line(message, 0).empty());
  EXPECT_TRUE(message_line(12, 0).empty());
  std::vector<std::chrono::milliseconds> holds;
  std::FILE* output = std::tmpfile();
  // The hold is handed to this function instead of being slept through, so the test sees the five
  // seconds without waiting for them.
  Console console(output, [&](std::chrono::milliseconds hold) { holds.push_back(hold); });
  console.show(text::parameter_file_not_found, 0);
  // A stream that was written to has to be repositioned before it can be read.
  std::rewind(output);
  char shown[64]{};
  ASSERT_NE(std::fgets(shown, sizeof shown, output), nullptr);
  std::fclose(output);
  EXPECT_STREQ(shown, "\aMAP0001: Parameter file not found\n");
  EXPECT_THAT(holds, ElementsAre(std::chrono::milliseconds(5000)));
}

}  // namespace
}  // namespace qel::map::test
