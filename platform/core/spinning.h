// How long a waiter polls for its hand-off before it sleeps. A hand-off seen while spinning takes well under
// a microsecond, a wake-up by the kernel some tens. A waiter spins only where that is likely to pay: while
// its thread's recent spins caught their hand-offs or its waits were short, while fewer waiters of the node
// spin than half the machine's processors (each spinner's waker needs one too), and while the machine has a
// processor free for it and one for its waker. So a crowded node sleeps as it would without spinning, and an
// idle resource sleeps at once after its first spin in vain. The node's setting bounds every spin; at 0
// nothing spins. Internal to the platform.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qel::platform {

class Spinning {
 public:
  // How long the calling thread may spin now, in nanoseconds, or 0 when it is to sleep at once.
  static std::int64_t begin();
  // Before a spin goes on beyond `uncounted`: whether it may, as one of the spinners of the node that this
  // process has joined (`in_node`), or else of this process. One that may ends with leave().
  static bool enter(bool in_node);
  static void leave(bool in_node);
  // At the end of a spin that begin() allowed. `caught`: the hand-off came while it spun; `took`: how long
  // the spin lasted.
  static void spun(bool caught, std::int64_t took);
  // After the sleep that followed, or that came at once; `waited` counts from the wait's start.
  static void slept(bool spun, std::int64_t waited);

  // A spin this short is counted nowhere. Most hand-offs between busy partners come within it, and the
  // counts' cache lines would travel between the processors at every one; a crowded machine loses no more
  // to it than to a lock's own spin.
  static constexpr std::int64_t uncounted = 1'000;
};

// The processor's hint that the thread spins.
inline void relax() {
#if defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

// The monotonic clock, in nanoseconds.
std::int64_t monotonic_nanoseconds();

// Polls `ready` until it holds, true, or the clock reaches `end`. The clock is read only now and then: a
// pause takes some tens of nanoseconds, a reading of the clock about as long. A `ready` that calls the
// kernel is worth a reading after each call.
template <class Ready>
bool poll_until(Ready& ready, std::int64_t end, int pauses_per_reading) {
  for (;;) {
    for (int pause = 0; pause < pauses_per_reading; ++pause) {
      if (ready()) return true;
      relax();
    }
    if (monotonic_nanoseconds() >= end) return ready();
  }
}

// The spin of a wait that began at `begun` and must end by `limit`, as long as the policy allows: true when
// `ready` came to hold meanwhile. `spun` says whether it spun at all.
template <class Ready>
bool spin_for_hand_off(Ready ready, bool in_node, std::int64_t begun, std::int64_t limit, bool& spun,
                       int pauses_per_reading = 8) {
  const std::int64_t end = begun + std::min(Spinning::begin(), limit - begun);
  spun = end > begun;
  if (!spun) return false;
  bool caught = poll_until(ready, std::min(end, begun + Spinning::uncounted), pauses_per_reading);
  if (!caught && end > begun + Spinning::uncounted && Spinning::enter(in_node)) {
    caught = poll_until(ready, end, pauses_per_reading);
    Spinning::leave(in_node);
  }
  Spinning::spun(caught, monotonic_nanoseconds() - begun);
  return caught;
}

}  // namespace qel::platform
