/*
 * Gives each allocated timer a locked file, which keeps other processes off its number, and a
 * thread that sleeps until the timer is due and runs its callback. Starting and stopping only
 * change the due time and callback under the timer's lock; the thread, once woken, looks at them
 * afresh. A number has to be allocated before it can be started, stopped or released. The table of
 * held timers has a lock of its own, which is not held while a callback runs.
 */
#include "platform/coprocessor/timers.h"

#include <fcntl.h>
#include <sys/file.h>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/coprocessor/environment.h"
#include "platform/core/file_descriptor.h"
#include "platform/core/node.h"

namespace qel::platform::coprocessor {
namespace {

using Clock = std::chrono::steady_clock;

// A timer is held through a lock on its file, which the system drops when the holder ends.
FileDescriptor hold(std::uint8_t number) {
  const char* node = std::getenv(node_variable);
  if (!node) return {};
  const std::string path =
      run_directory(node) + "/timer" + std::to_string(coprocessor_in_use()) + "." + std::to_string(number);
  FileDescriptor file(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR));
  // LOCK_NB makes a timer held elsewhere fail at once instead of waiting for its holder.
  if (!file || flock(file.get(), LOCK_EX | LOCK_NB) != 0) return {};
  return file;
}

class Timer {
 public:
  explicit Timer(FileDescriptor held) : held_(std::move(held)), thread_([this] { run(); }) {}
  ~Timer() {
    {
      const std::scoped_lock lock(lock_);
      ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  void start(std::chrono::milliseconds after, std::function<void()> callback) {
    {
      const std::scoped_lock lock(lock_);
      due_ = Clock::now() + after;
      callback_ = std::move(callback);
    }
    changed_.notify_all();
  }
  void stop() {
    std::unique_lock lock(lock_);
    callback_ = nullptr;
    due_.reset();
    // Called from the callback itself, waiting would never end, since running_ is cleared only
    // after the callback returns.
    if (std::this_thread::get_id() != thread_.get_id()) done_.wait(lock, [this] { return !running_; });
  }

 private:
  void run() {
    std::unique_lock lock(lock_);
    while (!ending_) {
      if (!due_) {
        changed_.wait(lock);
      } else if (changed_.wait_until(lock, *due_) == std::cv_status::timeout && due_ &&
                 Clock::now() >= *due_) {
        due_.reset();
        // Due time and callback are taken out before the lock is released, so that the callback
        // can start its own timer again without the new values being lost.
        std::function<void()> callback = std::exchange(callback_, nullptr);
        running_ = true;
        lock.unlock();
        if (callback) callback();
        lock.lock();
        running_ = false;
        done_.notify_all();
      }
    }
  }

  FileDescriptor held_;
  std::mutex lock_;
  std::condition_variable changed_, done_;
  std::optional<Clock::time_point> due_;
  std::function<void()> callback_;
  bool running_ = false;
  bool ending_ = false;
  // Last, so that everything run() uses is initialised before the thread starts.
  std::thread thread_;
};

class Timers {
 public:
  std::uint8_t allocate(std::uint8_t number) {
    const std::scoped_lock lock(lock_);
    if (held_.contains(number)) return timer_error::refused;
    FileDescriptor file = hold(number);
    if (!file) return timer_error::refused;
    held_[number] = std::make_unique<Timer>(std::move(file));
    return 0;
  }
  Timer* find(std::uint8_t number) {
    const std::scoped_lock lock(lock_);
    const auto found = held_.find(number);
    return found == held_.end() ? nullptr : found->second.get();
  }
  std::uint8_t release(std::uint8_t number) {
    // Declared before the lock and so destroyed after it is released. The destructor joins the
    // timer's thread, whose callback may be waiting for this lock in start_timer() or
    // stop_timer().
    std::unique_ptr<Timer> released;
    const std::scoped_lock lock(lock_);
    const auto found = held_.find(number);
    if (found == held_.end()) return timer_error::refused;
    released = std::move(found->second);
    held_.erase(found);
    return 0;
  }

 private:
  std::mutex lock_;
  std::map<std::uint8_t, std::unique_ptr<Timer>> held_;
};

Timers& timers() {
  static Timers all;
  return all;
}

}  // namespace

std::uint8_t allocate_timer(std::uint8_t number) { return timers().allocate(number); }

std::uint8_t start_timer(std::uint8_t number, std::uint16_t ticks, std::function<void()> callback) {
  Timer* timer = timers().find(number);
  if (!timer) return timer_error::refused;
  // 200 ticks of 5 ms make 1000 ms; 0 ticks are due at once, but still run on the timer's thread.
  timer->start(ticks * tick, std::move(callback));
  return 0;
}

std::uint8_t stop_timer(std::uint8_t number) {
  Timer* timer = timers().find(number);
  if (!timer) return timer_error::refused;
  timer->stop();
  return 0;
}

std::uint8_t release_timer(std::uint8_t number) { return timers().release(number); }

}  // namespace qel::platform::coprocessor
