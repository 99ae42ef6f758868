// What tests of every layer use: temporary directories, child processes and waiting for a condition.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "qel/fields.h"
#include "qel/results.h"

namespace qel::test {

// How long a test waits for something that is sure to happen. Only a failing test takes this long.
inline constexpr Timeout patience = 60'000;

// True as soon as `condition` is; false when patience runs out.
[[nodiscard]] bool eventually(const std::function<bool()>& condition);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);

class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A forked process that runs `body`, which may use EXPECT and ASSERT. It has not joined any node, and is
// killed when this object or the test's process goes.
class Child {
 public:
  explicit Child(const std::function<void()>& body);
  Child(Child&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  ~Child() { kill(); }

  pid_t id() const { return id_; }
  // Waits for its end; true when none of its expectations failed.
  [[nodiscard]] bool passed();
  void kill();

 private:
  pid_t id_;
};

// Something that one process tells another. Make it before the fork.
class Signal {
 public:
  Signal();
  ~Signal();
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  void post();
  // Takes one post; false when patience runs out.
  [[nodiscard]] bool wait();

 private:
  int counter_;
};

// For a child that has nothing more to do than be killed.
[[noreturn]] void wait_to_be_killed();

}  // namespace qel::test

namespace qel {

template <std::size_t N>
void PrintTo(const Text<N>& text, std::ostream* out) {
  *out << '"' << text.view() << '"';
}

template <class T>
void PrintTo(const Field<T>& field, std::ostream* out) {
  *out << static_cast<long long>(field.get());
}

}  // namespace qel
