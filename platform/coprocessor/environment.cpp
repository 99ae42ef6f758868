/*
 * Keeps the state of the process's one task: a number derived from the process id, a set of
 * latched post bits, and the word left by the last wait. post_task() sets a bit, wakes sleepers on
 * the condition variable and then runs the waker; wait_for_post() sleeps until a bit of its mask
 * is set, then clears the mask's bits. A wait that includes PostCode::queued sleeps in the
 * registered queue waiter instead, if there is one. start_task() has to come before post_task(),
 * which refuses a task without a number.
 */
#include "platform/coprocessor/environment.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace qel::platform::coprocessor {
namespace {

constexpr std::uint8_t no_such_task = 0x01, unknown_function = 0x02;
// A task number is never 0.
constexpr unsigned task_numbers = 255;

class Task {
 public:
  TaskNumber start() {
    // The remainder plus one lies in 1 to 255: process id 1000 leaves 235 and gives task 236.
    std::call_once(started_, [this] { number_ = static_cast<TaskNumber>(getpid() % task_numbers + 1); });
    return number_;
  }
  TaskNumber number() const { return number_; }

  void post(PostCode code) {
    {
      const std::scoped_lock lock(posts_lock_);
      posts_ |= static_cast<std::uint16_t>(code);
    }
    posted_.notify_all();
    // The waker runs on a copy, with neither lock held. The queue waiter calls `latched`, which
    // takes posts_lock_, while holding what the waker needs, so calling the waker under
    // posts_lock_ could deadlock.
    std::function<void()> waker;
    {
      const std::scoped_lock lock(waker_lock_);
      waker = waker_;
    }
    if (waker) waker();
  }
  void set_waker(std::function<void()> waker) {
    const std::scoped_lock lock(waker_lock_);
    waker_ = std::move(waker);
  }
  std::uint16_t take(std::uint16_t mask) {
    const std::scoped_lock lock(posts_lock_);
    return take_locked(mask);
  }
  void set_queue_waiter(QueueWaiter waiter) {
    const std::scoped_lock lock(waker_lock_);
    queue_waiter_ = std::move(waiter);
  }
  void wait(std::uint16_t mask, std::uint16_t limit) {
    QueueWaiter waiter;
    if ((mask & static_cast<std::uint16_t>(PostCode::queued)) != 0) {
      const std::scoped_lock lock(waker_lock_);
      waiter = queue_waiter_;
    }
    if (waiter) return wait_with_queue(mask, waiter);
    std::unique_lock lock(posts_lock_);
    const auto taken = [&] { return (posts_ & mask) != 0; };
    if (limit == no_time_limit) {
      posted_.wait(lock, taken);
    } else if (!posted_.wait_for(lock, tick * limit, taken)) {
      word_ = wait_timed_out;
      return;
    }
    take_locked(mask);
    word_ = 0;
  }
  std::uint16_t word() const { return word_; }

 private:
  void wait_with_queue(std::uint16_t mask, const QueueWaiter& waiter) {
    const auto latched = [&] {
      const std::scoped_lock lock(posts_lock_);
      return (posts_ & mask) != 0;
    };
    while (!latched()) {
      // True stands for a queued message and is latched as a post, which ends the loop because
      // wait() comes here only with that bit in the mask. False just tests the posts again.
      if (waiter(latched)) {
        const std::scoped_lock lock(posts_lock_);
        posts_ |= static_cast<std::uint16_t>(PostCode::queued);
      }
    }
    take(mask);
    word_ = 0;
  }

  // The caller holds posts_lock_. With posts 0x8003 and mask 0x8001 it returns 0x8001 and leaves
  // 0x0002 latched.
  std::uint16_t take_locked(std::uint16_t mask) {
    const std::uint16_t taken = posts_ & mask;
    posts_ &= static_cast<std::uint16_t>(~mask);
    return taken;
  }

  std::once_flag started_;
  TaskNumber number_ = 0;
  std::mutex posts_lock_;
  std::condition_variable posted_;
  std::uint16_t posts_ = 0;
  std::atomic<std::uint16_t> word_{0};
  std::mutex waker_lock_;
  std::function<void()> waker_;
  QueueWaiter queue_waiter_;
};

Task& task() {
  static Task own;
  return own;
}

std::atomic<int> exit_code{0};
std::atomic<std::uint16_t> coprocessor{0};
std::mutex interrupts;

[[noreturn]] void end_process(int code) {
  // _exit() runs no static destructors and drops buffered output, so the streams are flushed
  // first.
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace

void use_coprocessor(std::uint16_t number) noexcept { coprocessor = number; }
std::uint16_t coprocessor_in_use() noexcept { return coprocessor; }

TaskNumber start_task() noexcept { return task().start(); }
TaskNumber own_task() noexcept { return task().number(); }

std::uint8_t task_service(TaskFunction function, std::uint8_t argument) noexcept {
  switch (function) {
    case TaskFunction::set_up:
      return 0;
    case TaskFunction::end_task:
      if (argument != own_task()) return no_such_task;
      end_process(0);
    case TaskFunction::end_own_task:
      end_process(exit_code);
    case TaskFunction::abort_own_task:
      end_process(1);
  }
  return unknown_function;
}

void set_exit_code(int code) noexcept { exit_code = code; }

bool probe(std::uint8_t& result) noexcept {
  result = 0;
  return true;
}

std::uint8_t post_task(TaskNumber number, PostCode code) noexcept {
  // Before start_task() the own number is 0 too, so the comparison alone would let 0 through.
  if (number == 0 || number != own_task()) return no_such_task;
  task().post(code);
  return 0;
}

void on_post(std::function<void()> waker) { task().set_waker(std::move(waker)); }
void on_queue_wait(QueueWaiter waiter) { task().set_queue_waiter(std::move(waiter)); }

std::uint16_t take_posts(std::uint16_t mask) noexcept { return task().take(mask); }

std::uint8_t wait_for_post(std::uint16_t mask, std::uint16_t limit) noexcept {
  // No post could ever satisfy an empty mask.
  if (mask == 0) return unknown_function;
  task().wait(mask, limit);
  return 0;
}

std::uint16_t task_word() noexcept { return task().word(); }

// The mutex is not recursive: the thread that locks it must unlock it, and must not lock it again
// before that.
void interrupts_off() noexcept { interrupts.lock(); }
void interrupts_on() noexcept { interrupts.unlock(); }

}  // namespace qel::platform::coprocessor
