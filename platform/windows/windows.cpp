#include "platform/windows/windows.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "platform/core/node.h"
#include "platform/processes/programs.h"

namespace qel::platform {
namespace {

constexpr std::string_view settings_text = R"(
set -g status off
set -g default-terminal tmux
set -s escape-time 25
set-environment -g LC_ALL C.UTF-8
unbind -a -T prefix
unbind -a -T root
bind d detach-client
)";

// A server ends with its last window, and a request that meets it just then fails.
constexpr int opening_attempts = 3;

std::string private_file(const char* name) {
  const char* node = std::getenv(node_variable);
  return run_directory(node ? node : "") + '/' + name;
}

// Some characters of a name would mean something to tmux.
std::string window_name(std::string_view title) {
  std::string name;
  for (const unsigned char c : title.substr(0, title.find('.'))) {
    name += std::isalnum(c) ? std::string(1, c) : '_' + std::to_string(c);
  }
  return name;
}

bool tmux(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"tmux", "-u", "-S", private_file("windows")});
  return run_program(arguments) == 0;
}

}  // namespace

bool open_window(std::string_view title, const std::vector<std::string>& command) {
  // tmux hands a lone word to a shell, and takes a word that ends in ";" for the end of the command.
  const auto ends_command = [](const std::string& word) { return word.ends_with(';'); };
  if (command.size() < 2 || std::ranges::any_of(command, ends_command)) return false;
  const std::string settings = private_file("windows.conf");
  std::ofstream(settings) << settings_text;
  std::vector<std::string> request{"-f", settings, "new-session", "-d", "-x",
                                   "80", "-y",     "24",          "-s", window_name(title)};
  request.insert(request.end(), command.begin(), command.end());
  for (int attempt = 0; attempt < opening_attempts; ++attempt) {
    if (tmux(request)) return true;
    close_window(title);
  }
  return false;
}

void close_window(std::string_view title) { tmux({"kill-session", "-t", '=' + window_name(title)}); }

bool attach_to_window(std::string_view title) {
  // The operator's own terminal may be a window of another server.
  unsetenv("TMUX");
  return tmux({"attach-session", "-t", '=' + window_name(title)});
}

void wait_for_key() {
  termios usual{};
  if (tcgetattr(STDIN_FILENO, &usual) != 0) return;
  termios single_keys = usual;
  single_keys.c_lflag &= ~(ICANON | ECHO | ISIG);
  single_keys.c_cc[VMIN] = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &single_keys);
  char key = 0;
  [[maybe_unused]] const ssize_t count = read(STDIN_FILENO, &key, sizeof key);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &usual);
}

}  // namespace qel::platform
