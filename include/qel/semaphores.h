// The two semaphores that lie inside records. Both work across the processes of a node at any even
// address, are free (clear) when zeroed, and never poll. Time-outs run on the monotonic clock.
#pragma once

#include "qel/fields.h"
#include "qel/results.h"

namespace qel {

// The moment at which a time-out that starts now runs out.
class Deadline {
 public:
  Deadline(Timeout timeout) noexcept;

  bool never() const { return nanoseconds_ < 0; }
  bool passed() const noexcept;
  Timeout remaining() const noexcept;
  std::int64_t nanoseconds() const { return nanoseconds_; }

 private:
  std::int64_t nanoseconds_;
};

// A lock that is not recursive. It belongs to a process: any of its threads may release it, a release by
// another process does nothing, and the holder's death frees it. Works with std::scoped_lock.
class Lock {
 public:
  void lock() noexcept { acquire(forever); }
  bool try_lock() noexcept { return acquire(no_wait); }
  bool acquire(Deadline deadline) noexcept;
  void unlock() noexcept;

  bool held_by_this_thread() const noexcept;

  // Gives the lock up, sleeps until notify_all() or the deadline, and takes it again. May return early,
  // so test the condition in a loop; false once the deadline has passed or the node is gone.
  bool wait(Deadline deadline) noexcept;
  // Call with the lock held. The sleepers in wait() are woken when it is released.
  void notify_all() noexcept;

 private:
  unsigned char bytes_[6]{};
};
QEL_ASSERT_SIZE(Lock, 6);

// Holds a lock for a scope, unless the calling thread holds it already.
class EnsureLocked {
 public:
  explicit EnsureLocked(Lock& lock) noexcept : taken_(lock.held_by_this_thread() ? nullptr : &lock) {
    if (taken_) taken_->lock();
  }
  ~EnsureLocked() {
    if (taken_) taken_->unlock();
  }
  EnsureLocked(const EnsureLocked&) = delete;
  EnsureLocked& operator=(const EnsureLocked&) = delete;

 private:
  Lock* taken_;
};

// An event that one party sets and another clears; wait() sleeps while it is set. The waiter may free
// the record as soon as it wakes.
class Event {
 public:
  void set() noexcept;
  void clear() noexcept {
    if (clear_quietly()) wake();
  }
  bool is_set() const noexcept;
  // False when the deadline passed, or when the event lies in core memory and the node is gone.
  bool wait(Deadline deadline = forever) noexcept;

  // clear() in two steps, so that the wake-up can follow the release of a lock. wake() does not touch
  // the event's memory.
  [[nodiscard]] bool clear_quietly() noexcept;
  void wake() const noexcept;

 private:
  unsigned char bytes_[4]{};
};
QEL_ASSERT_SIZE(Event, 4);

extern "C" {
// The same under the platform's and the core's names. The waiting calls give 0 or rc::timed_out.
Result DosSemSet(Event* event) noexcept;
Result DosSemClear(Event* event) noexcept;
Result DosSemWait(Event* event, Timeout timeout) noexcept;
Result QEL_REQ_SEM(Lock* lock, Timeout timeout) noexcept;
Result QEL_REL_SEM(Lock* lock) noexcept;
}

}  // namespace qel
