// The node's setting of how long a waiter of a semaphore polls before it sleeps, in microseconds; 0 turns
// spinning off. A wake-up from the kernel costs some tens of microseconds, a hand-off seen while spinning
// well under one.
#pragma once

#include <cstdint>
#include <string_view>

namespace qel::platform {

namespace section {
inline constexpr std::string_view waits = "waits";  // spin_key -> microseconds
}  // namespace section

inline constexpr std::string_view spin_key = "spin_microseconds";
inline constexpr std::uint32_t default_spin_microseconds = 50, longest_spin_microseconds = 1000;

}  // namespace qel::platform
