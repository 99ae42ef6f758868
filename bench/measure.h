// What every figure of the benchmark is made with: a clock, medians, and child processes that hand their
// measurements back to the process that forked them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qel::bench {

using Clock = std::chrono::steady_clock;

double microseconds_since(Clock::time_point start);
double median(std::vector<double> values);
double mean(const std::vector<double>& values);

// A failed step: the benchmark stops and names it.
[[noreturn]] void fail(const std::string& what);

// Lets processes wait for each other. Make it before the fork.
class Gate {
 public:
  Gate();
  ~Gate();
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  // Lets `count` waiters through.
  void open(int count = 1);
  // Waits for one opening.
  void pass();

 private:
  int ends_[2];
};

// A forked process that runs `body` and hands back its figures. It is killed if it is still running when
// this object goes.
class Worker {
 public:
  explicit Worker(const std::function<std::vector<double>()>& body);
  Worker(Worker&& other) noexcept;
  ~Worker();

  // Waits for the end; fails the benchmark when the body failed.
  std::vector<double> results();
  pid_t process() const { return process_; }

 private:
  pid_t process_ = 0;
  int output_ = -1;
};

}  // namespace qel::bench
