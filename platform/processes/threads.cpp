/*
 * Starts and joins threads, lets them sleep, and turns priority classes into Linux niceness. The
 * handle given out by a start is a std::thread on the heap, which the clean-up call joins and
 * deletes, so it is to be passed there once.
 */
#include "platform/processes/threads.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace qel {
namespace {

void set_priority(pid_t thread, std::uint16_t priority_class, std::int16_t delta) {
  // The classes are: unchanged, idle, regular, time-critical and server.
  constexpr int class_niceness[] = {0, 15, 0, -10, -5};
  constexpr int deltas_per_step = 8;
  if (priority_class >= std::size(class_niceness)) return;
  const int base = priority_class == 0 ? getpriority(PRIO_PROCESS, thread) : class_niceness[priority_class];
  // Lower niceness is higher priority: class 3 with a delta of 16 gives -10 - 2 = -12. The
  // division drops a delta between -7 and 7.
  setpriority(PRIO_PROCESS, thread, base - delta / deltas_per_step);
}

}  // namespace

Result START_THREAD(ThreadEntry entry, std::uint16_t stack_size, void* argument, std::int16_t* thread_id,
                    void** stack) noexcept {
  // The identifier is this count modulo 32767, plus 1. It runs from 1 to 32767 and then begins
  // again, so it stays clear of the -1 that marks a failure.
  static std::atomic<unsigned> started;
  *thread_id = -1;
  *stack = nullptr;
  if (!entry || stack_size == 0 || stack_size % 2 != 0) return rc::thread_not_started;
  try {
    *stack = new std::thread(entry, argument);
  } catch (const std::exception&) {
    return rc::thread_not_started;
  }
  *thread_id = static_cast<std::int16_t>(started++ % INT16_MAX + 1);
  return rc::ok;
}

Result _QEL_CLEANUPTHREAD(void* stack) noexcept {
  auto* thread = static_cast<std::thread*>(stack);
  // A thread cannot join itself, as it would wait for its own end.
  if (!thread || thread->get_id() == std::this_thread::get_id()) return rc::bad_argument;
  thread->join();
  delete thread;
  return rc::ok;
}

Result DosSleep(std::uint32_t milliseconds) noexcept {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  return rc::ok;
}

Result DosSetPrty(std::uint16_t priority_class, std::int16_t delta) noexcept {
  set_priority(gettid(), priority_class, delta);
  return rc::ok;
}

void platform::set_process_priority(std::uint16_t priority_class, std::int16_t delta) noexcept {
  std::error_code ignored;
  for (const auto& thread : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
    set_priority(std::atoi(thread.path().filename().c_str()), priority_class, delta);
  }
}

}  // namespace qel
