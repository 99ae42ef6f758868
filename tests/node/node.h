// The node fixture: a real node in a temporary directory, made and run by the `qel` command.
//
//   class MyTest : public test::NodeTest {};
//   TEST_F(MyTest, ...) { node.define("[[program]] ..."); Call call = self.call("X.QELNODE"); ... }
//
// A process belongs to one node, so a test of several runs its other parts with Node::run().
#pragma once

#include "qel/resource.h"
#include "tests/support/support.h"

namespace qel::test {

struct CommandResult {
  int exit_code = -1;
  std::string output;  // standard output and standard error together
};

// Runs a program, without a shell, and waits for its end. A name without "/" is one of ours.
CommandResult run_command(std::vector<std::string> arguments);
std::filesystem::path program_path(std::string_view name);

class Node {
 public:
  // Makes the node with all default definitions, but does not start it.
  explicit Node(std::string name = "NODEA");
  // Stops it, and fails the test if a sanitizer has reported anything in one of its programs.
  ~Node();

  const std::string& name() const { return name_; }
  const std::filesystem::path& directory() const { return directory_; }
  // Drive C.
  std::filesystem::path data() const { return directory_ / "data"; }
  // What its programs have written to their standard output and error.
  std::string console() const { return read_file(directory_ / "console.log"); }

  CommandResult qel(std::vector<std::string> arguments) const;
  // These throw when the command fails. Stopping makes this process leave the node.
  void start() const;
  void stop();
  void define(std::string_view toml) const;
  // Sets `key = value` (as TOML) in a section of node.toml ("": at the top), for the next start.
  void configure(std::string_view section, std::string_view key, std::string_view value) const;

  // Makes this the node of the calling process, which leaves any other.
  void join();
  // Runs `body` in a child process that has joined the node.
  Child run(const std::function<void()>& body);

  // Kills QELIRR00, and with it all programs of the node.
  void crash();

 private:
  void must(std::vector<std::string> arguments) const;
  void leave();

  TemporaryDirectory parent_;
  std::string name_;
  std::filesystem::path directory_;
};

// The following work on the node that the calling process has joined.

// Null when there is none. A name without a node part is this node's.
DirectoryEntry* find_resource(std::string_view name);
// 0 while the program has no process.
pid_t process_of(std::string_view name);
[[nodiscard]] bool wait_until_started(std::string_view name);
[[nodiscard]] bool wait_until_ended(std::string_view name);
// Both wait until the program's process is gone, or no longer runs.
void kill_resource(std::string_view name);
void suspend_resource(std::string_view name);
void resume_resource(std::string_view name);
std::size_t core_memory_in_use();
// The same, once no program has a message waiting or is being launched.
std::size_t settled_core_memory();

// A test on one running node, in which the test's own process is the resource TESTER.
class NodeTest : public testing::Test {
 protected:
  // Called before the node's first start, to define and configure.
  virtual void prepare() {}

  void SetUp() override;
  void TearDown() override { self.purge(); }

  void restart();
  // After the node has been started again by other means.
  void rejoin();

  Node node;
  Resource self;
};

}  // namespace qel::test
