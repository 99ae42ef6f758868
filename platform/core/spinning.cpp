#include "platform/core/spinning.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/core/core_header.h"
#include "platform/core/spin_setting.h"

namespace qel::platform {
namespace {

constexpr std::int64_t nanoseconds_per_millisecond = 1'000'000;

class Policy {
 public:
  static std::int64_t begin() {
    History& history = own_history();
    const std::int64_t bound = bound_for();
    if (bound == 0) return 0;
    if (history.skip > 0) {
      --history.skip;
      return 0;
    }
    if (!machine_has_room()) return 0;
    return std::clamp(history.expected * 2, std::min(shortest_spin, bound), bound);
  }

  // A spin that saw its hand-off keeps the thread spinning, and learns how soon hand-offs come; one that
  // ran out makes it sleep at once for a number of waits that doubles with each spin in vain.
  static void spun(bool caught, std::int64_t took) {
    History& history = own_history();
    if (caught) {
      history.learn(took);
      history.backoff = 1;
    } else {
      history.skip = history.backoff;
      history.backoff = std::min(history.backoff * 2, longest_backoff);
    }
  }

  // In core memory the node's count, kept per process too, so that the host can take a dead one's off.
  static bool enter(bool in_node) {
    if (!in_node || !core_header()) {
      if (private_spinning_.fetch_add(1) < most_spinners()) return true;
      private_spinning_.fetch_sub(1);
      return false;
    }
    CoreHeader& header = *core_header();
    std::atomic<std::int32_t>& own = own_slot();
    own.fetch_add(1);
    if (header.spinning.fetch_add(1) < most_spinners()) return true;
    header.spinning.fetch_sub(1);
    own.fetch_sub(1);
    return false;
  }
  static void leave(bool in_node) {
    if (!in_node || !core_header()) {
      private_spinning_.fetch_sub(1);
      return;
    }
    core_header()->spinning.fetch_sub(1);
    own_slot().fetch_sub(1);
  }

  // After a sleep. Had a wait that slept at once lasted no longer than a spin, a spin would have caught it.
  static void slept(bool spun, std::int64_t waited) {
    History& history = own_history();
    const std::int64_t bound = bound_for();
    history.learn(std::min(waited, bound));
    if (!spun && waited <= bound) history.skip = 0;
  }

 private:
  struct History {
    // How long this thread's waits lasted of late, in nanoseconds: a spin lasts twice that, within bounds.
    std::int64_t expected = INT64_MAX / 4;
    int skip = 0;     // waits to come that sleep at once
    int backoff = 1;  // how many the next spin in vain makes sleep at once

    void learn(std::int64_t waited) {
      expected = std::min(expected, bound_for()) + (waited - std::min(expected, bound_for())) / 4;
    }
  };
  // A spin shorter than this hardly sees a hand-off that takes the other party any work.
  static constexpr std::int64_t shortest_spin = 2'000;
  static constexpr int longest_backoff = 64;

  static History& own_history() {
    thread_local History history;
    return history;
  }

  // The node's setting, for private semaphores too once the process has joined a node.
  static std::int64_t bound_for() {
    const CoreHeader* header = core_header();
    return header ? header->spin_nanoseconds : default_spin_microseconds * 1000;
  }

  static int processors() {
    static const int count = [] {
      cpu_set_t set;
      return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    }();
    return count;
  }
  // A spin pays only while the waker runs on another processor at the same time.
  static int most_spinners() { return processors() / 2; }

  // Whether the machine's threads that are ready to run leave a processor for this one and one for its
  // waker. What other programs run counts too: a spin on a full machine takes the time of the thread that it
  // waits for. The kernel's count is read at most once in a while, and only by a waiter.
  static bool machine_has_room() {
    constexpr std::int64_t reading_interval = 10 * nanoseconds_per_millisecond;
    const std::int64_t time = monotonic_nanoseconds();
    if (time - last_reading_.load(std::memory_order_relaxed) >= reading_interval) {
      last_reading_.store(time, std::memory_order_relaxed);
      running_.store(running_threads(), std::memory_order_relaxed);
    }
    return running_.load(std::memory_order_relaxed) + 1 < processors();
  }
  // The fourth field of /proc/loadavg, "running/total"; the reader itself is one of them.
  static int running_threads() {
    static const int file = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    char text[128];
    const ssize_t length = file < 0 ? -1 : pread(file, text, sizeof text - 1, 0);
    if (length <= 0) return processors();
    text[length] = '\0';
    const char* field = text;
    for (int blanks = 0; blanks < 3 && field; ++blanks) {
      field = std::strchr(field, ' ');
      if (field) ++field;
    }
    return field ? std::atoi(field) : processors();
  }
  static inline std::atomic<std::int64_t> last_reading_{INT64_MIN / 2};
  static inline std::atomic<int> running_{0};

  static std::atomic<std::int32_t>& own_slot() {
    return core_header()->processes[this_process() % most_processes].spinning;
  }

  static inline std::atomic<std::int32_t> private_spinning_;
};

}  // namespace

std::int64_t monotonic_nanoseconds() {
  constexpr std::int64_t nanoseconds_per_second = 1'000'000'000;
  timespec time{};
  clock_gettime(CLOCK_MONOTONIC, &time);
  return time.tv_sec * nanoseconds_per_second + time.tv_nsec;
}

std::int64_t Spinning::begin() { return Policy::begin(); }
bool Spinning::enter(bool in_node) { return Policy::enter(in_node); }
void Spinning::leave(bool in_node) { Policy::leave(in_node); }
void Spinning::spun(bool caught, std::int64_t took) { Policy::spun(caught, took); }
void Spinning::slept(bool spun, std::int64_t waited) { Policy::slept(spun, waited); }

}  // namespace qel::platform
