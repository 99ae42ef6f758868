#include "qel/semaphores.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/core/core_header.h"
#include "platform/core/spinning.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace qel {
namespace {

// The thread sanitizer sees the threads of one process only. What another process does between a release
// and an acquire in core memory is hidden from it: a block that one thread hands to a queue, and another
// process frees, looks unordered with the thread here that allocates it next. So each semaphore in core
// memory also releases and acquires one mark that stands for the other processes of the node, and the
// sanitizer judges the rest: private memory, and core memory that is touched without any semaphore.
class OtherProcesses {
 public:
  static void released(const void* semaphore) {
#if defined(__SANITIZE_THREAD__)
    if (in_core_memory(semaphore)) __tsan_release(&mark_);
#else
    (void)semaphore;
#endif
  }
  static void acquired(const void* semaphore) {
#if defined(__SANITIZE_THREAD__)
    if (in_core_memory(semaphore)) __tsan_acquire(&mark_);
#else
    (void)semaphore;
#endif
  }

 private:
  [[maybe_unused]] static inline char mark_;
};

using platform::relax;
using platform::Spinning;
using platform::WaitTable;

constexpr std::int64_t nanoseconds_per_second = 1'000'000'000;
constexpr std::int64_t nanoseconds_per_millisecond = 1'000'000;

std::int64_t now() { return platform::monotonic_nanoseconds(); }

WaitTable private_waits;

// The place where the sleepers of one address lie. A sleeper takes a ticket, looks at its semaphore and
// then sleeps on the ticket; any wake-up after the ticket was taken ends that sleep.
class WaitChannel {
 public:
  explicit WaitChannel(const void* address) : address_(address) {
    const bool shared = in_core_memory(address);
    const std::uint64_t key = reinterpret_cast<std::uintptr_t>(address) -
                              (shared ? reinterpret_cast<std::uintptr_t>(far_space::core_base) : 0);
    const std::uint64_t hash = key * 0x9E37'79B9'7F4A'7C15;
    WaitTable& table = shared ? platform::core_header()->waits : private_waits;
    slot_ = &table.slots[hash >> (64 - WaitTable::slot_bits)];
    // The kernel tells apart the addresses that share a word by this bit.
    lane_ = 1U << (hash >> 40) % 32;
  }

  std::uint32_t ticket() const { return slot_->generation.load(); }

  // Returns when a wake-up came after the ticket was taken, at the deadline, or now and then for nothing.
  void sleep(std::uint32_t ticket, Deadline deadline) const {
    const std::int64_t begun = now();
    const auto moved_on = [&] { return slot_->generation.load(std::memory_order_acquire) != ticket; };
    bool spun = false;
    if (platform::spin_for_hand_off(moved_on, in_core_memory(address_), begun,
                                    deadline.never() ? INT64_MAX : deadline.nanoseconds(), spun)) {
      return;
    }
    const timespec until{deadline.nanoseconds() / nanoseconds_per_second,
                         deadline.nanoseconds() % nanoseconds_per_second};
    slot_->sleepers.fetch_add(1);
    syscall(SYS_futex, &slot_->generation, FUTEX_WAIT_BITSET, ticket, deadline.never() ? nullptr : &until,
            nullptr, lane_);
    slot_->sleepers.fetch_sub(1);
    Spinning::slept(spun, now() - begun);
  }

  // All of them: a single woken sleeper might be killed before it passes the wake-up on.
  void wake() const {
    slot_->generation.fetch_add(1);
    if (slot_->sleepers.load() != 0) {
      syscall(SYS_futex, &slot_->generation, FUTEX_WAKE_BITSET, INT_MAX, nullptr, nullptr, lane_);
    }
  }

 private:
  const void* address_;
  WaitTable::Slot* slot_;
  std::uint32_t lane_;
};

// The sleepers in Lock::wait() lie apart from those that wait for the lock to come free, so that a release
// wakes only the ones it concerns. Their channel is that of the lock's second byte: no semaphore begins
// there, since a lock covers it.
WaitChannel waiters_for_notify(const unsigned char* lock_bytes) { return WaitChannel(lock_bytes + 1); }

// A small number that no other living thread of this process has.
class ThreadTag {
 public:
  static std::uint16_t own() {
    thread_local ThreadTag tag;
    return tag.number_;
  }

 private:
  ThreadTag() {
    while (taken_[number_].exchange(true)) ++number_;
  }
  ~ThreadTag() { taken_[number_] = false; }

  static inline std::atomic<bool> taken_[UINT16_MAX + 1];
  std::uint16_t number_ = 1;
};

// The aligned word of a lock holds the holder's process number and these bits.
constexpr std::uint32_t holder_bits = platform::last_process_number;
constexpr std::uint32_t contended = 1U << 31;  // somebody sleeps until the lock is free
constexpr std::uint32_t sleepers = 1U << 30;   // somebody sleeps in wait()
constexpr std::uint32_t notified = 1U << 29;   // they are to be woken on release

// The six bytes of a lock: an aligned word, and the holding thread's tag before or behind it.
struct LockParts {
  explicit LockParts(const unsigned char* bytes) {
    const auto address = reinterpret_cast<std::uintptr_t>(bytes);
    if (address % 2 != 0) {
      std::fputs("QEL: a lock lies at an odd address\n", stderr);
      std::abort();
    }
    const bool word_first = address % 4 == 0;
    word = reinterpret_cast<std::atomic<std::uint32_t>*>(word_first ? address : address + 2);
    thread = reinterpret_cast<std::atomic<std::uint16_t>*>(word_first ? address + 4 : address);
  }

  std::atomic<std::uint32_t>* word;
  std::atomic<std::uint16_t>* thread;
};

// Only this process can reach a private lock, so any number serves there, also before it joins a node.
std::uint32_t own_holder_number(const void* lock) {
  return in_core_memory(lock) ? platform::this_process() : holder_bits;
}

// Locks are held for a few instructions as a rule, so a short spin saves most sleeps.
constexpr int spins_before_sleep = 100;
// With the node gone nobody announces deaths any more.
constexpr Timeout orphan_recheck = 100;

constexpr std::uint16_t event_set = 1;
constexpr std::uint16_t event_sleepers = 2;

std::atomic<std::uint16_t>& event_state(const unsigned char* bytes) {
  return *reinterpret_cast<std::atomic<std::uint16_t>*>((reinterpret_cast<std::uintptr_t>(bytes) + 1) & ~1UL);
}

bool orphaned(const void* semaphore) { return in_core_memory(semaphore) && platform::node_gone(); }

}  // namespace

void platform::wake_all_sleepers() noexcept {
  for (WaitTable::Slot& slot : core_header()->waits.slots) {
    slot.generation.fetch_add(1);
    syscall(SYS_futex, &slot.generation, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
  }
}

Deadline::Deadline(Timeout timeout) noexcept
    : nanoseconds_(timeout <= 0 ? timeout : now() + timeout * nanoseconds_per_millisecond) {}

bool Deadline::passed() const noexcept { return !never() && (nanoseconds_ == 0 || now() >= nanoseconds_); }

Timeout Deadline::remaining() const noexcept {
  if (never()) return forever;
  const std::int64_t left = std::max<std::int64_t>(nanoseconds_ - now(), 0);
  return static_cast<Timeout>((left + nanoseconds_per_millisecond - 1) / nanoseconds_per_millisecond);
}

bool Lock::acquire(Deadline deadline) noexcept {
  const LockParts parts(bytes_);
  const std::uint32_t self = own_holder_number(this);
  const auto take = [&](std::uint32_t seen) {
    if (!parts.word->compare_exchange_strong(seen, (seen & ~holder_bits) | self)) return false;
    parts.thread->store(ThreadTag::own(), std::memory_order_relaxed);
    OtherProcesses::acquired(this);
    return true;
  };

  for (int spin = 0; spin < spins_before_sleep; ++spin) {
    const std::uint32_t seen = parts.word->load(std::memory_order_relaxed);
    if ((seen & holder_bits) == 0 && take(seen)) return true;
    relax();
  }

  const WaitChannel channel(this);
  for (;;) {
    const std::uint32_t ticket = channel.ticket();
    std::uint32_t seen = parts.word->load();
    const std::uint32_t holder = seen & holder_bits;
    if (holder == 0 || (holder != self && !platform::process_alive(holder))) {
      if (take(seen)) return true;
    } else if (deadline.passed()) {
      return false;
    } else if (parts.word->compare_exchange_strong(seen, seen | contended)) {
      channel.sleep(ticket, orphaned(this) ? orphan_recheck : deadline);
    }
  }
}

void Lock::unlock() noexcept {
  const LockParts parts(bytes_);
  std::uint32_t seen = parts.word->load(std::memory_order_relaxed);
  if ((seen & holder_bits) != own_holder_number(this)) return;
  OtherProcesses::released(this);
  parts.thread->store(0, std::memory_order_relaxed);
  while (!parts.word->compare_exchange_weak(seen, seen & sleepers)) {
  }
  if (seen & notified) waiters_for_notify(bytes_).wake();
  if (seen & contended) WaitChannel(this).wake();
}

bool Lock::held_by_this_thread() const noexcept {
  const LockParts parts(bytes_);
  return (parts.word->load() & holder_bits) == own_holder_number(this) &&
         parts.thread->load(std::memory_order_relaxed) == ThreadTag::own();
}

bool Lock::take_unless_held() noexcept {
  if (held_by_this_thread()) return false;
  lock();
  return true;
}

void Lock::give_back(bool taken) noexcept {
  if (taken) unlock();
}

bool Lock::wait(Deadline deadline) noexcept {
  const WaitChannel channel = waiters_for_notify(bytes_);
  const std::uint32_t ticket = channel.ticket();
  if (deadline.passed() || orphaned(this)) return false;
  LockParts(bytes_).word->fetch_or(sleepers);
  unlock();
  channel.sleep(ticket, deadline);
  lock();
  return true;
}

void Lock::notify_all() noexcept {
  std::atomic<std::uint32_t>& word = *LockParts(bytes_).word;
  std::uint32_t seen = word.load(std::memory_order_relaxed);
  while ((seen & sleepers) && !word.compare_exchange_weak(seen, (seen & ~sleepers) | notified)) {
  }
}

void Event::set() noexcept { event_state(bytes_).fetch_or(event_set); }

bool Event::is_set() const noexcept { return (event_state(bytes_).load() & event_set) != 0; }

bool Event::clear_quietly() noexcept {
  OtherProcesses::released(this);
  return (event_state(bytes_).exchange(0) & event_sleepers) != 0;
}

void Event::wake() const noexcept { WaitChannel(this).wake(); }

bool Event::wait(Deadline deadline) noexcept {
  std::atomic<std::uint16_t>& state = event_state(bytes_);
  const WaitChannel channel(this);
  for (;;) {
    const std::uint32_t ticket = channel.ticket();
    std::uint16_t seen = state.load();
    if ((seen & event_set) == 0) {
      OtherProcesses::acquired(this);
      return true;
    }
    if (deadline.passed() || orphaned(this)) return false;
    if (state.compare_exchange_strong(seen, seen | event_sleepers)) channel.sleep(ticket, deadline);
  }
}

Result DosSemSet(Event* event) noexcept {
  event->set();
  return rc::ok;
}

Result DosSemClear(Event* event) noexcept {
  event->clear();
  return rc::ok;
}

Result DosSemWait(Event* event, Timeout timeout) noexcept {
  return event->wait(timeout) ? rc::ok : rc::timed_out;
}

Result QEL_REQ_SEM(Lock* lock, Timeout timeout) noexcept {
  return lock->acquire(timeout) ? rc::ok : rc::timed_out;
}

Result QEL_REL_SEM(Lock* lock) noexcept {
  lock->unlock();
  return rc::ok;
}

}  // namespace qel
