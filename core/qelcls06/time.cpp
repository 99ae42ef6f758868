#include "qel/time.h"

#include <ctime>

namespace qel {

Result QEL_FTIME(TimeRecord* record) noexcept {
  constexpr long nanoseconds_per_hundredth = 10'000'000;
  static const long seconds_west = (tzset(), timezone);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  *record = {static_cast<std::uint32_t>(now.tv_sec),
             static_cast<std::uint16_t>(now.tv_nsec / nanoseconds_per_hundredth * 10),
             static_cast<std::int16_t>(seconds_west / 60), local.tm_isdst > 0};
  return rc::ok;
}

}  // namespace qel
