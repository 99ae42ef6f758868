#include "node/qelrtu01/route_text.h"

#include <gtest/gtest.h>

namespace qel::routes {
namespace {

TEST(RouteText, FaultsStopTheReadingWhereTheyAre) {
  const struct {
    const char* text;
    Result result;
    int entries;
  } cases[] = {
      {"/* a */ /* b */", 0, 0},
      {"/* */\r\nA B 0 1 32767\r\n/* */\tA B C\r\n", 0, 2},
      {"A B 0 0 0", 5531, 0},
      {"/* */", 5508, 0},
      {"/* */ A B 0 0 0 /* open", 5508, 1},
      {"/* */ /* */ A B C A B", 5508, 1},
      {"/* */ A NINECHARS 0 0 0", 5527, 0},
      {"/* */ A B 12A 0 0", 5528, 0},
      {"/* */ A B 0 -1 0", 5529, 0},
      {"/* */ A B 0 0 0 C D 0 0 32768", 5530, 1},
      {"/* */ /* */ NINECHARS B C", 5532, 0},
  };
  for (const auto& [text, result, entries] : cases) {
    int taken = 0;
    EXPECT_EQ(read_route_text(text, [&taken](Table, RouteEntry&) { return ++taken, rc::ok; }), result)
        << text;
    EXPECT_EQ(taken, entries) << text;
  }
}

}  // namespace
}  // namespace qel::routes
