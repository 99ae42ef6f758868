// A node for the benchmark: made with `qel init` in a temporary directory, with default settings, and
// stopped and removed when this object goes. The benchmark's own process never joins it; its children do.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qel::bench {

// Runs one of the installation's programs, without a shell, and waits for it. Its output is kept.
struct Ran {
  int exit_code = -1;
  std::string output;
};
Ran run_program(std::vector<std::string> arguments);
std::filesystem::path installed_program(const std::string& name);

// A forked child calls this: when the benchmark is interrupted, the benchmark alone stops its nodes.
void forget_running_nodes();

// Every process of a node: its QELIRR00, what that launched, and what those launched.
std::vector<pid_t> processes_under(pid_t host);

class BenchNode {
 public:
  explicit BenchNode(std::string name);
  ~BenchNode();
  BenchNode(const BenchNode&) = delete;
  BenchNode& operator=(const BenchNode&) = delete;

  const std::string& name() const { return name_; }
  const std::filesystem::path& directory() const { return directory_; }

  // Both fail the benchmark when the command fails; start() gives its time in milliseconds.
  double start();
  void stop();
  void define(const std::string& toml) const;
  // Puts `NAME = "host:port"` lines under [addresses] in node.toml, for the next start.
  void set_addresses(const std::string& lines) const;
  // Sets how long its waiters spin before they sleep, for the next start.
  void set_spin(int microseconds) const;

  // Makes the calling process, a child of the benchmark, a process of this node.
  void enter() const;

  // The process of QELIRR00, as `qel status` shows it.
  pid_t host_process() const;

 private:
  void must(std::vector<std::string> arguments) const;

  std::string name_;
  std::filesystem::path parent_;
  std::filesystem::path directory_;
  bool running_ = false;
};

}  // namespace qel::bench
