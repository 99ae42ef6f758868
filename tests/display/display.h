// An X display of the test's own, with a window manager, for scenarios with real input: a virtual screen
// that nobody sees, programs that show their windows on it, xdotool's keys and clicks, and screenshots.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace qel::test {

// A program run with its standard output and error in a file, killed when this goes.
class Program {
 public:
  Program(const std::vector<std::string>& arguments, const std::vector<std::string>& settings,
          const std::filesystem::path& output);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  std::string output() const { return read_file(output_); }
  // True as soon as the output holds `text`.
  [[nodiscard]] bool said(std::string_view text) const;
  // Its exit code, once it ended by itself; -1 when patience ran out.
  int wait_for_end();
  // False once it has ended.
  bool running();
  // Asks it to end and waits for it; kills it when patience runs out.
  void stop();

 private:
  pid_t process_ = 0;
  std::filesystem::path output_;
};

class Display {
 public:
  Display();
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // What a program needs to show its windows here: DISPLAY, and Qt's platform for it.
  std::vector<std::string> settings() const;
  // Runs xdotool with these arguments to its end; true when it succeeded.
  bool xdotool(const std::vector<std::string>& arguments) const;
  // The whole screen as a PNG file.
  bool screenshot(const std::filesystem::path& file) const;

 private:
  // Takes display `number` for this process alone, so that no other test starts a server on it.
  bool claim(int number);
  // Sets the name when the server takes connections on the number.
  bool start_server(int number);
  // True once it answers on the display.
  bool start_window_manager();
  // Runs xdotool to its end: its exit code, and what it wrote when `output` is given.
  int run_xdotool(const std::vector<std::string>& arguments, std::string* output = nullptr) const;

  TemporaryDirectory directory_;
  int claim_ = -1;
  std::string name_;
  std::optional<Program> server_;
  std::optional<Program> window_manager_;
};

// A program that the build makes for the tests.
std::string tool_path(std::string_view name);

// Where the screenshots of a test go: out of the source tree, for a person to look at.
std::filesystem::path screenshot_directory();

}  // namespace qel::test
