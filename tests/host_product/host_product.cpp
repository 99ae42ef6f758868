/*
 * Runs the receiver as a child process and reads back what it recorded. start() sends the child's
 * standard output to a file beside the record file and waits until the ready text appears there;
 * stop() and kill() signal the child and reap it through wait_for_end(). The three share process_,
 * where 0 means no child, so stopping twice does nothing.
 */
#include "tests/host_product/host_product.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

#include "tests/node/node.h"

extern char** environ;

namespace qel::test {

HostProduct::HostProduct(std::filesystem::path node_directory, std::filesystem::path file)
    : node_directory_(std::move(node_directory)), file_(std::move(file)) {}

void HostProduct::start(std::vector<std::string> options) {
  kill();
  const std::filesystem::path ready = file_.string() + ".out";
  // Ready text of an earlier run must not satisfy the wait below.
  std::filesystem::remove(ready);
  std::vector<std::string> arguments{program_path("wubkspc"), file_.string()};
  arguments.insert(arguments.end(), options.begin(), options.end());
  std::vector<char*> pointers;
  // These pointers refer into `arguments`, which must stay unchanged until the spawn.
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  std::vector<std::string> environment{"QEL_NODE=" + node_directory_.string()};
  for (char** variable = environ; *variable; ++variable) {
    if (!std::string_view(*variable).starts_with("QEL_NODE=")) environment.emplace_back(*variable);
  }
  std::vector<char*> variables;
  for (std::string& variable : environment) variables.push_back(variable.data());
  variables.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, ready.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int failure = posix_spawn(&process_, pointers[0], &files, nullptr, pointers.data(), variables.data());
  posix_spawn_file_actions_destroy(&files);
  if (failure != 0) throw std::runtime_error("cannot start the receiver");
  if (!eventually([&] { return read_file(ready).find("taking alerts") != std::string::npos; }))
    throw std::runtime_error("the receiver did not start: " + read_file(ready));
}

void HostProduct::stop() {
  if (process_ <= 0) return;
  ::kill(process_, SIGTERM);
  wait_for_end();
}

void HostProduct::kill() {
  if (process_ <= 0) return;
  ::kill(process_, SIGKILL);
  wait_for_end();
}

void HostProduct::wait_for_end() {
  int status = 0;
  while (waitpid(process_, &status, 0) < 0 && errno == EINTR) {
  }
  // Once reaped, the number may go to another process, which a later signal must not hit.
  process_ = 0;
}

std::vector<ReceivedVector> HostProduct::vectors() const {
  std::vector<ReceivedVector> found;
  std::istringstream lines(std::filesystem::exists(file_) ? read_file(file_) : "");
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 2) continue;
    ReceivedVector vector{line[0], {}};
    // A line "8 0AFF" gives destination '8' and the bytes 0x0A and 0xFF. Position 1 is skipped
    // unread, and an odd last digit is dropped.
    for (std::size_t at = 2; at + 1 < line.size(); at += 2)
      vector.bytes.push_back(static_cast<unsigned char>(std::stoi(line.substr(at, 2), nullptr, 16)));
    found.push_back(std::move(vector));
  }
  return found;
}

}  // namespace qel::test
