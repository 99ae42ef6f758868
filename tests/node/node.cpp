#include "tests/node/node.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>

#include "platform/core/node_host.h"
#include "platform/segments/segments.h"
#include "runtime/kernel/directory.h"
#include "runtime/kernel/node_state.h"

namespace qel::test {
namespace {

bool is_joined(const std::filesystem::path& directory) {
  const char* current = std::getenv(platform::node_variable);
  return current && directory == current;
}

bool all_threads_stopped(pid_t process) {
  std::error_code ignored;
  const std::filesystem::directory_iterator threads("/proc/" + std::to_string(process) + "/task", ignored);
  return std::all_of(begin(threads), end(threads), [](const std::filesystem::path& thread) {
    return read_file(thread / "stat").find(") T ") != std::string::npos;
  });
}

pid_t running_process(std::string_view name) {
  const pid_t process = process_of(name);
  if (process == 0) throw std::runtime_error(std::string(name) + " has no process");
  return process;
}

}  // namespace

std::filesystem::path program_path(std::string_view name) {
  return std::filesystem::path(platform::installation_directory()) / "bin" / name;
}

CommandResult run_command(std::vector<std::string> arguments) {
  if (arguments[0].find('/') == std::string::npos) arguments[0] = program_path(arguments[0]);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  const TemporaryDirectory scratch;
  const std::filesystem::path output = scratch.path() / "output";
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT, S_IRWXU);
  posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
  pid_t process = 0;
  const int failure = posix_spawn(&process, pointers[0], &files, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (failure != 0) return {-1, arguments[0] + ": " + std::strerror(failure)};
  int status = 0;
  waitpid(process, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(output)};
}

Node::Node(std::string name) : name_(std::move(name)), directory_(parent_.path() / "node") {
  must({"init", "--name", name_});
}

Node::~Node() {
  leave();
  if (platform::node_has_host(directory_)) {
    const CommandResult stopped = qel({"stop"});
    EXPECT_EQ(stopped.exit_code, 0) << stopped.output;
  }
  std::error_code ignored;
  std::filesystem::remove_all(platform::run_directory(directory_), ignored);
  platform::remove_named_segments(directory_);
  const std::string written = console();
  const bool sanitizer_report =
      written.find("Sanitizer") != std::string::npos || written.find("runtime error:") != std::string::npos;
  EXPECT_FALSE(sanitizer_report);
  if (testing::Test::HasFailure() && !written.empty())
    std::printf("Console of %s:\n%s", name_.c_str(), written.c_str());
}

CommandResult Node::qel(std::vector<std::string> arguments) const {
  arguments.insert(arguments.begin(), {"qel", "-C", directory_});
  return run_command(std::move(arguments));
}

void Node::must(std::vector<std::string> arguments) const {
  const CommandResult result = qel(arguments);
  if (result.exit_code != 0) throw std::runtime_error("qel " + arguments[0] + " failed: " + result.output);
}

void Node::start() const { must({"start"}); }

void Node::stop() {
  leave();
  must({"stop"});
}

void Node::define(std::string_view toml) const {
  const std::filesystem::path file = parent_.path() / "definitions.toml";
  write_file(file, toml);
  must({"define", file});
}

void Node::configure(std::string_view section, std::string_view key, std::string_view value) const {
  std::string text = "\n" + read_file(directory_ / "node.toml");
  const std::string heading = section.empty() ? "" : "\n[" + std::string(section) + "]";
  if (text.find(heading) == std::string::npos) text += heading + "\n";
  const std::size_t start = text.find('\n', text.find(heading) + heading.size());
  const std::string line = "\n" + std::string(key) + " = ";
  const std::size_t old = text.find(line, start);
  if (old < text.find("\n[", start)) text.erase(old, text.find('\n', old + 1) - old);
  text.insert(start, line + std::string(value));
  write_file(directory_ / "node.toml", text.substr(1));
}

void Node::join() {
  platform::detach();
  setenv(platform::node_variable, directory_.c_str(), 1);
  if (!platform::attach()) throw std::runtime_error("node " + name_ + " is not running");
}

void Node::leave() {
  if (is_joined(directory_)) platform::detach();
}

Child Node::run(const std::function<void()>& body) {
  return Child([&] {
    join();
    body();
  });
}

void Node::crash() {
  leave();
  EXPECT_TRUE(run([] { kill(platform::process_id(platform::host_process), SIGKILL); }).passed());
  EXPECT_TRUE(eventually([this] { return !platform::node_has_host(directory_); }));
}

DirectoryEntry* find_resource(std::string_view name) {
  DirectoryEntry* entry = kernel::find_entry(name);
  return entry || !node_part(name).empty() ? entry : kernel::find_canonical(make_name(name));
}

pid_t process_of(std::string_view name) {
  const DirectoryEntry* entry = find_resource(name);
  return entry ? platform::process_id(entry->state->process) : 0;
}

bool wait_until_started(std::string_view name) {
  return eventually([name] {
    const DirectoryEntry* entry = find_resource(name);
    return entry && entry->started() && (entry->kind != Kind::program || process_of(name) != 0);
  });
}

bool wait_until_ended(std::string_view name) {
  return eventually([name] {
    DirectoryEntry* entry = find_resource(name);
    if (!entry) return true;
    // Both at one moment: QELIRR00 forgets the ended process and asks for a relaunch in one step.
    const Locked lock(entry->lock);
    return !entry->record && entry->state->launched == 0;
  });
}

void kill_resource(std::string_view name) {
  const pid_t process = running_process(name);
  const kernel::EntryState& state = *find_resource(name)->state;
  const platform::ProcessNumber number = state.process;
  kill(process, SIGKILL);
  EXPECT_TRUE(eventually([&] { return state.process != number && state.launched != number; }));
}

void suspend_resource(std::string_view name) {
  const pid_t process = running_process(name);
  // A thread that is stopped while it holds its queue's or the allocator's lock would hold up the test too.
  DirectoryEntry& entry = *find_resource(name);
  const Locked queue(entry.lock);
  const Locked heap(kernel::node_state().heap.lock());
  kill(process, SIGSTOP);
  EXPECT_TRUE(eventually([process] { return all_threads_stopped(process); }));
}

void resume_resource(std::string_view name) { kill(running_process(name), SIGCONT); }

std::size_t core_memory_in_use() { return kernel::node_state().heap.in_use(); }

std::size_t settled_core_memory() {
  const auto busy = [](const DirectoryEntry* entry) {
    return entry->state->launch_wanted ||
           (entry->state->queue_length != 0 && entry->state->launched != 0 && !entry->state->temporary);
  };
  // A program may still hold the last message that it took, so the figure must stand for some looks.
  constexpr int steady_looks = 10;
  std::size_t figure = 0;
  int looks = 0;
  EXPECT_TRUE(eventually([&] {
    const bool same = std::exchange(figure, core_memory_in_use()) == figure;
    looks = same && std::ranges::none_of(kernel::all_entries(Kind::program), busy) ? looks + 1 : 0;
    return looks == steady_looks;
  }));
  return figure;
}

void NodeTest::SetUp() {
  prepare();
  node.start();
  rejoin();
}

void NodeTest::restart() {
  self.purge();
  node.stop();
  node.start();
  rejoin();
}

void NodeTest::rejoin() {
  node.join();
  ASSERT_EQ(self.open("TESTER"), rc::ok);
}

}  // namespace qel::test
