/*
 * Runs a ring of slots under one lock, in which note() writes over the slot at next_ and take()
 * empties the one that matches in all fields.
 */
#include "runtime/kernel/departures.h"

#include <algorithm>
#include <atomic>

namespace qel::kernel {

void Departures::note(const Departure& departure) noexcept {
  if (departure.sequence == 0) return;
  const Locked lock(lock_);
  Departure& slot = departures_[next_ % capacity];
  // After slot 1023 comes slot 0 again.
  next_ = (next_ + 1) % capacity;
  // A writer killed half-way leaves a free slot, not a mixture of two departures.
  std::atomic_ref(slot.sequence).store(0, std::memory_order_relaxed);
  // Keeps the writes of the fields behind the zero, while the release store at the end keeps them
  // ahead of the new number.
  std::atomic_thread_fence(std::memory_order_release);
  slot.sender = departure.sender;
  slot.destination = departure.destination;
  slot.partner = departure.partner;
  std::atomic_ref(slot.sequence).store(departure.sequence, std::memory_order_release);
}

bool Departures::take(const Departure& departure) noexcept {
  if (departure.sequence == 0) return false;
  const Locked lock(lock_);
  Departure* const found = std::ranges::find(departures_, departure);
  if (found == std::end(departures_)) return false;
  found->sequence = 0;
  return true;
}

}  // namespace qel::kernel
