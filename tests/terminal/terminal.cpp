/*
 * Drives a program inside a private tmux server and reads its screen back through tmux's own
 * commands. The constructor starts the server as a child, waits until it answers, and then opens
 * one session in it; later actions run a tmux client over the same socket. Input goes through
 * press, and the waiting checks repeat a capture of the screen until it fits or patience runs out.
 * hang_up takes a descriptor of the pane's process before it drops the server, and ended waits on
 * that descriptor.
 */
#include "tests/terminal/terminal.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sstream>

#include "tests/node/node.h"

namespace qel::test {
namespace {

// It finds a program in the search path, and keeps tmux from handing a command to a shell.
constexpr const char* env = "/usr/bin/env";

// A pane that remains after its program's end can still be captured and asked for pane_dead and
// its title. The empty format keeps tmux's own notice about a dead pane off the screen, and
// without a status line the program has all 24 rows.
constexpr std::string_view configuration = R"(
set -g status off
set -g remain-on-exit on
set -g remain-on-exit-format ""
set -g default-terminal tmux
set-environment -g LC_ALL C.UTF-8
)";

bool holds(std::string_view whole, std::string_view text) { return whole.find(text) != whole.npos; }

// The descriptor stays bound to this one process, even if its number is given to another later.
int pidfd_of(pid_t process) { return static_cast<int>(syscall(SYS_pidfd_open, process, 0)); }

}  // namespace

Terminal::Terminal(std::vector<std::string> command) {
  const std::string settings = directory_.path() / "settings";
  write_file(settings, configuration);
  // In the foreground, so that the server goes with the test's process.
  server_.emplace([&] {
    // The next open takes the lowest free descriptor, so /dev/null becomes standard input.
    close(STDIN_FILENO);
    EXPECT_NE(std::fopen("/dev/null", "r"), nullptr);
    execlp("tmux", "tmux", "-D", "-u", "-S", socket_.c_str(), "-f", settings.c_str(), nullptr);
  });
  // tmux's default is "status on", so this answer shows that the server listens and also that it
  // has read the settings.
  const auto answers = [this] {
    return run_command({env, "tmux", "-N", "-S", socket_, "show", "-g", "status"}).output == "status off\n";
  };
  if (!eventually(answers)) throw std::runtime_error("tmux does not start");
  // The command needs at least one word. If none of our programs has that name, env looks for it.
  if (std::filesystem::exists(program_path(command[0]))) command[0] = program_path(command[0]);
  // Removing TMUX keeps the command from noticing that it runs inside tmux. {"qel", "session"}
  // ends up as the arguments of terminal_pane, which runs them.
  command.insert(command.begin(), {"new-session", "-d", "-x", "80", "-y", "24", env, "-u", "TMUX",
                                   program_path("terminal_pane")});
  tmux(command);
}

Terminal::~Terminal() {
  // Skipped after an explicit hang_up, which has left server_ empty.
  if (server_) hang_up();
  EXPECT_TRUE(ended()) << "the command goes on after the hang-up";
}

void Terminal::hang_up() {
  // Reads the history as well as the screen, and joins wrapped lines so that a word broken at
  // column 80 is still found.
  const std::string written = tmux({"capture-pane", "-p", "-J", "-S", "-"});
  EXPECT_FALSE(holds(written, "Sanitizer") || holds(written, "runtime error:")) << written;
  // Has to come before the server goes, since pane_pid is asked of it. For a dead pane the
  // descriptor stays empty, and ended() is true at once.
  if (ask("#{pane_dead}") != "1\n") hung_up_command_ = platform::FileDescriptor(pidfd_of(process()));
  server_.reset();
}

// Once tmux has gone nobody may reap the command, but the end of a process shows on its descriptor.
bool Terminal::ended() const {
  pollfd ended{hung_up_command_.get(), POLLIN};
  return !hung_up_command_ || poll(&ended, 1, patience) == 1;
}

std::string Terminal::tmux(std::vector<std::string> arguments) const {
  // With -N a client whose server has gone fails, and does not start another.
  arguments.insert(arguments.begin(), {env, "tmux", "-N", "-u", "-S", socket_});
  const CommandResult result = run_command(arguments);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  return result.output;
}

std::string Terminal::ask(const std::string& format) const { return tmux({"display-message", "-p", format}); }

void Terminal::press(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments{"send-keys"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  tmux(arguments);
}

// A ";" at the end of an argument would end tmux's command.
void Terminal::type(std::string_view text) {
  std::string literal(text);
  // Only the last character matters: "a;" is sent as "a\;", while "a;b" goes unchanged.
  if (literal.ends_with(';')) literal.insert(literal.size() - 1, "\\");
  // -l sends "Enter" as five letters and not as the key; -- lets the text begin with a dash.
  press({"-l", "--", literal});
}

void Terminal::fill(std::string_view text) {
  press({"C-u"});
  type(text);
}

void Terminal::command(std::string_view text) {
  press({"F12"});
  fill(text);
  press({"Enter"});
}

void Terminal::resize(int columns, int rows) {
  tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string Terminal::screen() const { return tmux({"capture-pane", "-p"}); }

// Rows and columns count from 0, as the rows of capture-pane do.
Terminal::Place Terminal::cursor() const {
  Place place{};
  std::istringstream(ask("#{cursor_y} #{cursor_x}")) >> place.row >> place.column;
  return place;
}

std::string Terminal::text_before(Place place) const {
  const std::string row = std::to_string(place.row);
  std::string line = tmux({"capture-pane", "-p", "-S", row, "-E", row});
  // Continuation bytes of UTF-8 begin with the bits 10 and take no column, so a character of
  // several bytes counts once.
  const auto begins_column = [](char byte) { return (byte & 0xC0) != 0x80; };
  line.pop_back();
  std::size_t end = 0;
  // Stops at the byte that begins the column after the last one wanted: for column 2 of "abc" the
  // count reaches 3 at "c", and "ab" is returned. A line that ends earlier comes back whole.
  for (int column = 0; end < line.size() && (column += begins_column(line[end])) <= place.column;) ++end;
  return line.substr(0, end);
}

std::string Terminal::line_with(std::string_view text) const {
  std::istringstream lines(screen());
  for (std::string line; std::getline(lines, line);) {
    if (holds(line, text)) return line;
  }
  return {};
}

testing::AssertionResult Terminal::wait_until(const std::function<bool()>& condition, std::string_view wish,
                                              std::string_view text) const {
  if (eventually(condition)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << wish << " \"" << text << "\", but the screen is:\n" << screen();
}

testing::AssertionResult Terminal::shows(std::string_view text) const {
  return wait_until([&] { return holds(screen(), text); }, "expected", text);
}

testing::AssertionResult Terminal::no_longer_shows(std::string_view text) const {
  return wait_until([&] { return !holds(screen(), text); }, "expected no more", text);
}

testing::AssertionResult Terminal::cursor_on(std::string_view text) const {
  const auto there = [&] {
    // The conversion to a number and back drops the newline of the answer.
    const std::string row = std::to_string(std::stoi(ask("#{cursor_y}")));
    return holds(tmux({"capture-pane", "-p", "-S", row, "-E", row}), text);
  };
  return wait_until(there, "expected the cursor on", text);
}

// The title that the terminal's own program gives the window once the command has ended.
std::optional<int> Terminal::exit_code() const {
  constexpr std::string_view ended = "ended ", by_signal = "ended signal ";
  std::string title;
  if (!eventually([&] { return (title = ask("#{pane_title}")).starts_with(ended); })) return std::nullopt;
  // "ended signal 9" also begins with "ended ", so the longer prefix is tested first; "ended 3"
  // gives 3.
  return title.starts_with(by_signal) ? -1 : std::stoi(title.substr(ended.size()));
}

pid_t Terminal::process() const { return std::stoi(ask("#{pane_pid}")); }

}  // namespace qel::test
