// A real terminal of 80 by 24 for a test: runs a command in a tmux server of its own, types, and reads
// the screen.
//
//   test::Terminal terminal({"qel", "session"});
//   ASSERT_TRUE(terminal.shows("Press Enter"));
//   terminal.press({"Enter"});
//
// The command has the test's environment, so join the node first. Keys wait in the terminal until the
// program reads them; wait for a text only where the test needs to know that it has.
#pragma once

#include <optional>
#include <vector>

#include "platform/core/file_descriptor.h"
#include "tests/support/support.h"

namespace qel::test {

class Terminal {
 public:
  // A name without "/" is one of our programs, or else is looked for in the search path.
  explicit Terminal(std::vector<std::string> command);
  // Hangs up, and fails the test if a sanitizer has written to the terminal or the command does not end.
  ~Terminal();

  // By tmux's names: "Enter", "Escape", "Tab", "BTab", "Up", "NPage", "BSpace", "DC", "IC", "F3", "S-F3",
  // "C-u".
  void press(const std::vector<std::string>& keys);
  // UTF-8.
  void type(std::string_view text);
  // Erases the field at the cursor, and types.
  void fill(std::string_view text);
  // Types on the command line of a session's panel, wherever the cursor is, and presses Enter.
  void command(std::string_view text);
  void resize(int columns, int rows);
  // As when the window is closed. Nothing else but ended() may be called afterwards.
  void hang_up();
  // Waits for the end of the command after the hang-up; false when patience runs out.
  [[nodiscard]] bool ended() const;

  // Its lines have no trailing blanks.
  std::string screen() const;
  struct Place {
    int row;
    int column;
    bool operator==(const Place&) const = default;
  };
  Place cursor() const;
  // The part of its row that lies to the left.
  std::string text_before(Place place) const;
  // The first line that holds `text`, or an empty one.
  std::string line_with(std::string_view text) const;

  // These wait, and tell what the screen showed when they fail.
  [[nodiscard]] testing::AssertionResult shows(std::string_view text) const;
  [[nodiscard]] testing::AssertionResult no_longer_shows(std::string_view text) const;
  // Until `text` is in the line of the cursor.
  [[nodiscard]] testing::AssertionResult cursor_on(std::string_view text) const;

  // Waits for the command's end, and for all that it wrote to be on the screen. -1 when a signal ended it;
  // nothing when patience runs out.
  std::optional<int> exit_code() const;

 private:
  // The terminal's own program, which runs the command and outlives it until the hang-up.
  pid_t process() const;
  std::string tmux(std::vector<std::string> arguments) const;
  std::string ask(const std::string& format) const;
  testing::AssertionResult wait_until(const std::function<bool()>& condition, std::string_view wish,
                                      std::string_view text) const;

  TemporaryDirectory directory_;
  std::string socket_ = directory_.path() / "tmux";
  std::optional<Child> server_;
  platform::FileDescriptor hung_up_command_;
};

}  // namespace qel::test
