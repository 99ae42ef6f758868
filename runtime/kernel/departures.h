// The data messages and alerts that left this node for a partner. A node whose group such a message was
// sent to hands it back whole, and this node's router sends the members their copies; it does so only for
// a message that really left for the partner that hands it back, and only once. A partner could otherwise
// have this node send copies of anything in the name of its resources.
//
// The table holds the last `capacity` departures. A new one takes the place of the oldest, whose hand-back
// is then refused, as any other answer that nobody waits for is. A hand-back comes within one trip, so
// only a burst of more than `capacity` departures before it arrives could push out a genuine one.
#pragma once

#include "qel/names.h"
#include "qel/semaphores.h"

namespace qel::kernel {

struct Departure {
  RESNAME sender;
  RESNAME destination;
  NodeName partner;  // the next hop, from which a hand-back must come
  std::uint32_t sequence;

  bool operator==(const Departure&) const = default;
};

// Lies in core memory, where zeroed bytes are an empty table.
class Departures {
 public:
  static constexpr std::size_t capacity = 1024;

  // A sequence number of 0 is not noted: it marks a free slot.
  void note(const Departure& departure) noexcept QEL_EXCLUDES(lock_);
  // True for a departure noted and not yet taken, which is then forgotten.
  bool take(const Departure& departure) noexcept QEL_EXCLUDES(lock_);

 private:
  Lock lock_;
  std::uint32_t next_;              // guarded by lock_: the slot that the next departure takes
  Departure departures_[capacity];  // guarded by lock_
};

}  // namespace qel::kernel
