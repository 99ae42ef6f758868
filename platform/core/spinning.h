// How long a waiter polls for its hand-off before it sleeps. A hand-off seen while spinning takes well under
// a microsecond, a wake-up by the kernel some tens. A waiter spins only where that is likely to pay: while
// its thread's recent spins caught their hand-offs or its waits were short, while fewer waiters of the node
// spin than half the machine's processors (each spinner's waker needs one too), and while the machine has a
// processor free for it and one for its waker. So a crowded node sleeps as it would without spinning, and an
// idle resource sleeps at once after its first spin in vain. The node's setting bounds every spin; at 0
// nothing spins. Internal to the platform.
#pragma once

#include <cstdint>

namespace qel::platform {

class Spinning {
 public:
  // How long the calling thread may spin now, in nanoseconds, or 0 when it is to sleep at once. `in_node`:
  // it counts among the spinners of the node that this process has joined, else of this process. A spin
  // granted ends with spun().
  static std::int64_t begin(bool in_node);
  // `caught`: the hand-off came while it spun; `took`: how long that was.
  static void spun(bool in_node, bool caught, std::int64_t took);
  // After the sleep that followed, or that came at once; `waited` counts from the wait's start.
  static void slept(bool spun, std::int64_t waited);
};

// The processor's hint that the thread spins.
inline void relax() {
#if defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

// The monotonic clock, in nanoseconds.
std::int64_t monotonic_nanoseconds();

}  // namespace qel::platform
