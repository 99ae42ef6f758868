#include "tests/display/display.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

extern char** environ;

namespace qel::test {
namespace {

std::vector<std::string> environment_with(const std::vector<std::string>& settings) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable) environment.emplace_back(*variable);
  for (const std::string& setting : settings) {
    const std::string name = setting.substr(0, setting.find('=') + 1);
    std::erase_if(environment, [&](const std::string& variable) { return variable.starts_with(name); });
    environment.push_back(setting);
  }
  return environment;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The display numbers that the tests use, above those of a desktop.
constexpr int first_display = 100;
constexpr int displays = 400;

}  // namespace

Program::Program(const std::vector<std::string>& arguments, const std::vector<std::string>& settings,
                 const std::filesystem::path& output)
    : output_(output) {
  std::vector<std::string> words = arguments;
  std::vector<std::string> environment = environment_with(settings);
  const std::vector<char*> argument_pointers = pointers_to(words);
  const std::vector<char*> environment_pointers = pointers_to(environment);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
  const int failure = posix_spawnp(&process_, argument_pointers[0], &files, nullptr, argument_pointers.data(),
                                   environment_pointers.data());
  posix_spawn_file_actions_destroy(&files);
  if (failure != 0) throw std::runtime_error("cannot start " + arguments.front());
}

Program::~Program() {
  if (process_ <= 0) return;
  ::kill(process_, SIGKILL);
  waitpid(process_, nullptr, 0);
}

bool Program::said(std::string_view text) const {
  return eventually([&] { return output().find(text) != std::string::npos; });
}

bool Program::running() {
  if (process_ <= 0) return false;
  int status = 0;
  if (waitpid(process_, &status, WNOHANG) != process_) return true;
  process_ = 0;
  return false;
}

void Program::stop() {
  if (process_ <= 0) return;
  ::kill(process_, SIGTERM);
  if (wait_for_end() >= 0) return;
  ::kill(process_, SIGKILL);
  waitpid(process_, nullptr, 0);
  process_ = 0;
}

int Program::wait_for_end() {
  int status = 0;
  pid_t ended = 0;
  if (!eventually([&] { return (ended = waitpid(process_, &status, WNOHANG)) == process_; })) return -1;
  process_ = 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Display::Display() {
  // The session bus library keeps a block to the end of a process that shows windows.
  write_file(directory_.path() / "leaks", "leak:libdbus-1.so\n");
  // Servers that look for a free display number side by side can take each other's sockets away, so each
  // display of ours is claimed first, and its server given the number.
  std::string failures;
  for (int number = first_display; number < first_display + displays && name_.empty(); ++number) {
    if (!claim(number) || !start_server(number)) continue;
    if (start_window_manager()) return;
    // Seen rarely under load: the server said that it was ready, and the window manager could not connect.
    failures += name_ + ": " + read_file(directory_.path() / "openbox.log") + " (server " +
                (server_->running() ? "running" : "gone") + ": " +
                read_file(directory_.path() / "server.log") + ")\n";
    std::cerr << "display given up: " << failures;
    window_manager_.reset();
    server_->stop();
    server_.reset();
    name_.clear();
  }
  throw std::runtime_error("no display with a window manager:\n" + failures);
}

bool Display::start_window_manager() {
  window_manager_.emplace(std::vector<std::string>{"openbox"}, settings(), directory_.path() / "openbox.log");
  // A window manager says which desktop is the current one.
  return eventually([&] { return !window_manager_->running() || run_xdotool({"get_desktop"}) == 0; }) &&
         window_manager_->running();
}

Display::~Display() {
  window_manager_.reset();
  // Ended in order, the server takes its lock and sockets away before the number is free again.
  if (server_) server_->stop();
  server_.reset();
  if (claim_ >= 0) ::close(claim_);
}

bool Display::claim(int number) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qel-display-" + std::to_string(number) + ".lock");
  const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (descriptor < 0) return false;
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    ::close(descriptor);
    return false;
  }
  if (claim_ >= 0) ::close(claim_);
  claim_ = descriptor;
  return true;
}

bool Display::start_server(int number) {
  // The server writes the number into the file once it takes connections, or ends when it cannot have it.
  const std::filesystem::path ready = directory_.path() / "display";
  const int descriptor = ::open(ready.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  server_.emplace(
      std::vector<std::string>{"Xvfb", ":" + std::to_string(number), "-displayfd", std::to_string(descriptor),
                               "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
      std::vector<std::string>{}, directory_.path() / "server.log");
  ::close(descriptor);
  const auto said_ready = [&] { return read_file(ready).find('\n') != std::string::npos; };
  if (eventually([&] { return said_ready() || !server_->running(); }) && said_ready()) {
    name_ = ":" + std::to_string(number);
    return true;
  }
  server_->stop();
  server_.reset();
  return false;
}

std::vector<std::string> Display::settings() const {
  return {"DISPLAY=" + name_, "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + directory_.path().string(),
          "LSAN_OPTIONS=suppressions=" + (directory_.path() / "leaks").string()};
}

namespace {

// A search whose walk meets windows that go keeps going only as often as this.
constexpr int most_searches = 20;

bool went_during_walk(const std::string& output) { return output.find("BadWindow") != std::string::npos; }

}  // namespace

int Display::run_xdotool(const std::vector<std::string>& arguments, std::string* output) const {
  std::vector<std::string> words{"xdotool"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  static int runs = 0;
  Program run(words, settings(), directory_.path() / ("xdotool" + std::to_string(++runs) + ".log"));
  const int exit_code = run.wait_for_end();
  if (output) *output = run.output();
  return exit_code;
}

bool Display::xdotool(const std::vector<std::string>& arguments) const {
  // A search walks the display's whole tree of windows, and ends with an X error when a window that it
  // has listed goes before it is asked about: a window that a program closed a moment before, or the
  // window manager's frame of it. Nothing was done then, and the walk is made again on the tree as it now
  // stands; each window goes once, so the walks come to an end.
  const bool searches = !arguments.empty() && arguments.front() == "search";
  std::string output;
  int exit_code = run_xdotool(arguments, &output);
  for (int walk = 1; searches && exit_code != 0 && walk < most_searches && went_during_walk(output); ++walk) {
    exit_code = run_xdotool(arguments, &output);
  }
  if (exit_code == 0) return true;
  // The test's output says why, since the display's directory goes with the test.
  std::string command = "xdotool";
  for (const std::string& word : arguments) command += ' ' + word;
  std::fprintf(stderr, "%s: exit code %d: %s\n", command.c_str(), exit_code, output.c_str());
  return false;
}

bool Display::screenshot(const std::filesystem::path& file) const {
  std::filesystem::create_directories(file.parent_path());
  Program grab({tool_path("screenshot"), file.string()}, settings(), directory_.path() / "screenshot.log");
  return grab.wait_for_end() == 0;
}

std::string tool_path(std::string_view name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / name)
      .string();
}

std::filesystem::path screenshot_directory() { return std::filesystem::current_path() / "screenshots"; }

}  // namespace qel::test
