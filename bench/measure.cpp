#include "bench/measure.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "bench/bench_node.h"

namespace qel::bench {
namespace {

void write_all(int descriptor, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(descriptor, bytes, size);
    if (written <= 0) return;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

double microseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::ranges::sort(values);
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double mean(const std::vector<double>& values) {
  return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / values.size();
}

void fail(const std::string& what) { throw std::runtime_error(what); }

Gate::Gate() {
  if (pipe(ends_) != 0) fail("no pipe for a gate");
}

Gate::~Gate() {
  close(ends_[0]);
  close(ends_[1]);
}

void Gate::open(int count) {
  const std::string tokens(static_cast<std::size_t>(count), 'x');
  write_all(ends_[1], tokens.data(), tokens.size());
}

void Gate::pass() {
  constexpr int a_minute = 60'000;
  pollfd readable{.fd = ends_[0], .events = POLLIN};
  char token = 0;
  if (poll(&readable, 1, a_minute) != 1 || read(ends_[0], &token, 1) != 1) fail("a gate did not open");
}

Worker::Worker(const std::function<std::vector<double>()>& body) {
  int ends[2];
  if (pipe(ends) != 0) fail("no pipe for a worker");
  std::fflush(nullptr);
  process_ = fork();
  if (process_ < 0) fail("cannot fork");
  if (process_ == 0) {
    forget_running_nodes();
    close(ends[0]);
    int code = 0;
    try {
      const std::vector<double> figures = body();
      write_all(ends[1], figures.data(), figures.size() * sizeof(double));
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "qelbench: %s\n", failure.what());
      code = 1;
    }
    std::fflush(nullptr);
    _exit(code);
  }
  close(ends[1]);
  output_ = ends[0];
}

Worker::Worker(Worker&& other) noexcept
    : process_(std::exchange(other.process_, 0)), output_(std::exchange(other.output_, -1)) {}

Worker::~Worker() {
  if (process_ > 0) {
    kill(process_, SIGKILL);
    waitpid(process_, nullptr, 0);
  }
  if (output_ >= 0) close(output_);
}

std::vector<double> Worker::results() {
  std::string bytes;
  char chunk[512];
  for (ssize_t got; (got = read(output_, chunk, sizeof chunk)) > 0;)
    bytes.append(chunk, static_cast<std::size_t>(got));
  std::vector<double> figures(bytes.size() / sizeof(double));
  std::memcpy(figures.data(), bytes.data(), figures.size() * sizeof(double));
  int status = 0;
  waitpid(std::exchange(process_, 0), &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("a measuring process failed");
  return figures;
}

}  // namespace qel::bench
