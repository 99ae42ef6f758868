#include "qel/time.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qel {
namespace {

TEST(TimeStamp, IsUtcWithTheZoneOfTheEnvironment) {
  setenv("TZ", "EST5", 1);
  const auto now = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
  const std::time_t before = now();
  TimeRecord record;
  EXPECT_EQ(QEL_FTIME(&record), rc::ok);
  EXPECT_TRUE(before <= record.seconds && record.seconds <= now());
  EXPECT_EQ(record.milliseconds % 10, 0);
  EXPECT_EQ(record.minutes_west.get(), 300);
  EXPECT_EQ(record.daylight_saving.get(), 0);
}

}  // namespace
}  // namespace qel
