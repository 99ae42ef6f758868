// The node's setting of how long a waiter of a semaphore polls before it sleeps, in microseconds; 0 turns
// spinning off. A wake-up from the kernel costs some tens of microseconds, a hand-off seen while spinning
// well under one. The default lets a waiter catch a hand-off that comes a whole trip between two nodes later
// (of the order of 100 us, eight wake-ups): every hop of that trip waits nearly that long, so with a shorter
// bound none of them would ever spin. A waiter spins for twice its recent waits only, so busy partners on
// one node spin no longer for it.
#pragma once

#include <cstdint>
#include <string_view>

namespace qel::platform {

namespace section {
inline constexpr std::string_view waits = "waits";  // spin_key -> microseconds
}  // namespace section

inline constexpr std::string_view spin_key = "spin_microseconds";
inline constexpr std::uint32_t default_spin_microseconds = 200, longest_spin_microseconds = 1000;

}  // namespace qel::platform
