#include "platform/coprocessor/environment.h"

#include <unistd.h>

#include <atomic>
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
    std::call_once(started_, [this] { number_ = static_cast<TaskNumber>(getpid() % task_numbers + 1); });
    return number_;
  }
  TaskNumber number() const { return number_; }

  void post(PostCode code) {
    posts_.fetch_or(static_cast<std::uint16_t>(code));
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
    return posts_.fetch_and(static_cast<std::uint16_t>(~mask)) & mask;
  }

 private:
  std::once_flag started_;
  TaskNumber number_ = 0;
  std::atomic<std::uint16_t> posts_{0};
  std::mutex waker_lock_;
  std::function<void()> waker_;
};

Task& task() {
  static Task own;
  return own;
}

std::atomic<int> exit_code{0};

[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace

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
  if (number == 0 || number != own_task()) return no_such_task;
  task().post(code);
  return 0;
}

void on_post(std::function<void()> waker) { task().set_waker(std::move(waker)); }

std::uint16_t take_posts(std::uint16_t mask) noexcept { return task().take(mask); }

}  // namespace qel::platform::coprocessor
