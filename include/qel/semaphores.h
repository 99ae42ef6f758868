// The two semaphores that lie inside records. Both work across the processes of a node at any even
// address, are free (clear) when zeroed, and never poll. Time-outs run on the monotonic clock.
#pragma once

#include <mutex>
#include <utility>

#include "qel/fields.h"
#include "qel/lock_contracts.h"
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
// another process does nothing, and the holder's death frees it.
class QEL_CAPABILITY("lock") Lock {
 public:
  void lock() noexcept QEL_ACQUIRE() { acquire(forever); }
  bool try_lock() noexcept QEL_TRY_ACQUIRE(true) { return acquire(no_wait); }
  bool acquire(Deadline deadline) noexcept QEL_TRY_ACQUIRE(true);
  void unlock() noexcept QEL_RELEASE();

  bool held_by_this_thread() const noexcept;

  // Gives the lock up, sleeps until notify_all() or the deadline, and takes it again. May return early,
  // so test the condition in a loop; false once the deadline has passed or the node is gone.
  bool wait(Deadline deadline) noexcept QEL_REQUIRES(this);
  // The sleepers in wait() are woken when the lock is released.
  void notify_all() noexcept QEL_REQUIRES(this);

  // For an exported entry point, which its caller may enter with the lock held or not: takes it unless the
  // calling thread holds it, and says whether it did. Past this the lock counts as taken here.
  bool take_unless_held() noexcept QEL_ACQUIRE();
  // Gives it back as take_unless_held() found it: releases it only if that took it.
  void give_back(bool taken) noexcept QEL_RELEASE();

 private:
  unsigned char bytes_[6]{};
};
QEL_ASSERT_SIZE(Lock, 6);

// Holds a lock for a scope, or until unlock().
class QEL_SCOPED_CAPABILITY Locked {
 public:
  explicit Locked(Lock& lock) noexcept QEL_ACQUIRE(lock) : lock_(&lock) { lock.lock(); }
  // Of a lock that the calling thread holds already, which an exported routine such as QEL_VALIDATE handed
  // over to it.
  Locked(std::adopt_lock_t, Lock& lock) noexcept QEL_ACQUIRE(lock) : lock_(&lock) {}
  ~Locked() QEL_RELEASE() {
    if (lock_) lock_->unlock();
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  void unlock() noexcept QEL_RELEASE() { std::exchange(lock_, nullptr)->unlock(); }
  // Leaves the lock held, for a routine that hands it to its caller or to the next routine.
  void pass_on() noexcept QEL_RELEASE() { lock_ = nullptr; }

 private:
  Lock* lock_;
};

// Holds a lock for the scope of an exported entry point, unless its caller holds it already. Routines
// inside the run-time say instead whether they require the lock or exclude it.
class QEL_SCOPED_CAPABILITY EnsureLocked {
 public:
  explicit EnsureLocked(Lock& lock) noexcept QEL_ACQUIRE(lock)
      : lock_(lock), taken_(lock.take_unless_held()) {}
  ~EnsureLocked() QEL_RELEASE() { lock_.give_back(taken_); }
  EnsureLocked(const EnsureLocked&) = delete;
  EnsureLocked& operator=(const EnsureLocked&) = delete;

 private:
  Lock& lock_;
  bool taken_;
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
Result QEL_REQ_SEM(Lock* lock, Timeout timeout) noexcept QEL_TRY_ACQUIRE(0, lock);
Result QEL_REL_SEM(Lock* lock) noexcept QEL_RELEASE(lock);
}

}  // namespace qel
