// The timers of a co-processor's environment, numbered 0 to 255 for each co-processor. A timer belongs to
// the process that allocated it until it releases it or ends. Its count is in ticks (`tick`).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/coprocessor/environment.h"

namespace qel::platform::coprocessor {

inline constexpr unsigned timer_count = 256;

namespace timer_error {
inline constexpr std::uint8_t refused = 0x01;  // held by another task, or not this task's
inline constexpr std::uint8_t no_environment = 0x02;
}  // namespace timer_error

std::uint8_t allocate_timer(std::uint8_t number);
// The callback runs once, on a thread of this process, when `ticks` have passed; a new start replaces a
// pending one.
std::uint8_t start_timer(std::uint8_t number, std::uint16_t ticks, std::function<void()> callback);
// A stopped timer's callback does not run; one that is running is waited for, unless it is the caller.
std::uint8_t stop_timer(std::uint8_t number);
std::uint8_t release_timer(std::uint8_t number);

}  // namespace qel::platform::coprocessor
