/*
 * Shows canvases through curses, in the middle of the window, and turns what the keyboard sends
 * into keys. Signals only set a flag and ring signal_bell; read_key wakes up, looks at the flags
 * and does the work in its own thread. Once gone is set it stays set: show and beep then do
 * nothing, and read_key returns an empty key at once. The last canvas is kept in shown_, so that
 * it can be drawn again after a change of size or on Ctrl-L.
 */
#include "platform/dialog/terminal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cwctype>

#define NCURSES_NOMACROS
// Both definitions must stand before curses.h, which reads them. This one declares the calls for
// wide characters, such as get_wch and addnwstr.
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace qel::dialog {
namespace {

// Any thread may get a signal, so the handler also rings a bell that the waiting thread watches.
std::atomic<bool> gone;
std::atomic<bool> resized;
int signal_bell = -1;

void on_signal(int number) {
  // The handler may run between a failed call and the look at its errno. The flag is set before
  // the bell rings, so whoever the bell wakes finds it.
  const int saved = errno;
  (number == SIGWINCH ? resized : gone) = true;
  eventfd_write(signal_bell, 1);
  errno = saved;
}

void catch_signals() {
  // Must exist before the handlers that write to it. Nonblocking, because read_key empties it
  // without knowing whether it rang.
  signal_bell = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  struct sigaction action {};
  sigaction(SIGINT, nullptr, &action);
  // Ctrl-C is ignored only where nobody has set a handler for it; one that is there stays.
  if (action.sa_handler == SIG_DFL) signal(SIGINT, SIG_IGN);
  action = {};
  action.sa_handler = on_signal;
  action.sa_flags = SA_RESTART;
  for (const int number : {SIGWINCH, SIGHUP, SIGTERM}) sigaction(number, &action, nullptr);
}

// Of the driver's special keys only Ctrl-C stays: a suspended or frozen session could not be stopped.
void disable_special_keys() {
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
  modes.c_cc[VSUSP] = modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  modes.c_iflag &= ~IXON;
  // Without this the driver would throw away the keys typed ahead when Ctrl-C comes.
  modes.c_lflag |= NOFLSH;
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  // Makes these modes the ones that curses returns to as its own; hence after tcsetattr.
  def_prog_mode();
}

// Indexed by the number of the Style, so the order must follow that type.
constexpr attr_t without_colour[style_count] = {
    A_NORMAL, A_BOLD, A_BOLD,   A_UNDERLINE, A_REVERSE,          A_NORMAL, A_REVERSE, A_BOLD,
    A_BOLD,   A_BOLD, A_NORMAL, A_BOLD,      A_REVERSE | A_BOLD, A_NORMAL, A_DIM};

// The terminal's own line drawing, for a character set that lacks these.
constexpr std::pair<wchar_t, char> line_drawing[] = {{L'┌', 'l'}, {L'┐', 'k'}, {L'└', 'm'},
                                                     {L'┘', 'j'}, {L'─', 'q'}, {L'│', 'x'}};

void draw_character(wchar_t character, attr_t attributes) {
  attrset(static_cast<int>(attributes));
  // wcwidth is not positive for a character that the locale's set lacks. A frame's lines then come
  // from the terminal's own set, where 'q' stands for a horizontal line, and anything else becomes
  // "?".
  if (wcwidth(character) > 0) {
    addnwstr(&character, 1);
    return;
  }
  for (const auto& [wide, code] : line_drawing) {
    if (wide == character) {
      addch(NCURSES_ACS(code));
      return;
    }
  }
  addch('?');
}

// Ctrl with a letter sends the letter's code less 64: control('A') is 1.
constexpr wint_t control(char letter) { return letter - '@'; }
constexpr wint_t escape_character = 0x1B;
constexpr wint_t delete_character = 0x7F;

constexpr std::pair<wint_t, Key::Kind> control_keys[] = {{'\r', Key::enter},
                                                         {'\n', Key::enter},
                                                         {'\t', Key::tab},
                                                         {escape_character, Key::escape},
                                                         {'\b', Key::backspace},
                                                         {delete_character, Key::backspace},
                                                         {control('A'), Key::home},
                                                         {control('E'), Key::end},
                                                         {control('U'), Key::erase_field},
                                                         {control('K'), Key::erase_to_end}};

constexpr std::pair<wint_t, Key::Kind> special_keys[] = {
    {KEY_ENTER, Key::enter},        {KEY_BTAB, Key::back_tab},   {KEY_UP, Key::up},     {KEY_DOWN, Key::down},
    {KEY_LEFT, Key::left},          {KEY_RIGHT, Key::right},     {KEY_HOME, Key::home}, {KEY_END, Key::end},
    {KEY_PPAGE, Key::page_up},      {KEY_NPAGE, Key::page_down}, {KEY_IC, Key::insert}, {KEY_DC, Key::erase},
    {KEY_BACKSPACE, Key::backspace}};

std::optional<Key> key_in(std::span<const std::pair<wint_t, Key::Kind>> table, wint_t code) {
  for (const auto& [entry, kind] : table) {
    if (entry == code) return Key{kind};
  }
  return std::nullopt;
}

// Terminals number F1 to F10 from 1, and the shifted ones from 13. F12 goes to the command line.
constexpr int unshifted_keys = 10;
constexpr int command_line_key = 12;
constexpr int first_shifted_key = 13;

// Function keys count from 0 here: F3 gives 2, and 13, the shifted F1, gives 10. F11 lies between
// the ranges and gives no key.
std::optional<Key> special_key(wint_t code) {
  const int number = static_cast<int>(code) - KEY_F0;
  if (number >= 1 && number <= unshifted_keys) return Key{Key::function, number - 1};
  if (number == command_line_key) return Key{Key::command_line};
  const int shifted = number - first_shifted_key;
  if (shifted >= 0 && shifted < unshifted_keys) return Key{Key::function, unshifted_keys + shifted};
  return key_in(special_keys, code);
}

// A key that the terminal's description lacks must not arrive as Esc and some letters.
bool skip_unknown_sequence() {
  // getch does not wait here, so after a lone Esc it gives ERR and Esc counts as a key. Any other
  // character but "[" goes back to be read next.
  int next = getch();
  if (next != '[') {
    if (next != ERR) ungetch(next);
    return false;
  }
  // The sequence ends with the first character from "@" on: of Esc [ 2 5 ~ everything through "~"
  // is swallowed. ERR is negative and needs its own test.
  while ((next = getch()) != ERR && next < '@') {
  }
  return true;
}

bool too_small() { return LINES < screen_rows || COLS < screen_columns; }

}  // namespace

Terminal::Terminal(const Configuration& configuration, const Profile& profile) {
  std::setlocale(LC_CTYPE, "");
  // Comes before newterm, because ncurses leaves alone a signal that has a handler already.
  catch_signals();
  // The window's real size counts, not what a shell once noted.
  unsetenv("LINES");
  unsetenv("COLUMNS");
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    screen_ = newterm(nullptr, stdout, stdin);
    if (!screen_) screen_ = newterm("xterm", stdout, stdin);
  }
  if (!screen_) {
    std::fputs("The dialog manager has no terminal that it can use.\n", stderr);
    // Keeps show and read_key from calling curses, which has no screen to work on.
    gone = true;
    return;
  }
  cbreak();
  noecho();
  // Enter then arrives as a carriage return, not changed into a line feed.
  nonl();
  keypad(stdscr, true);
  // Reading must not block: waiting_key reads until ERR, and the waiting is done by poll in
  // read_key.
  nodelay(stdscr, true);
  // Otherwise curses breaks off its drawing when keys are waiting.
  typeahead(-1);
  set_escdelay(configuration.escape_delay);
  disable_special_keys();
  choose_attributes(profile);
}

Terminal::~Terminal() {
  if (!screen_) return;
  endwin();
  delscreen(screen_);
}

void Terminal::choose_attributes(const Profile& profile) {
  const bool colour = has_colors() && start_color() == OK;
  if (colour) use_default_colors();
  for (std::size_t style = 0; style < style_count; ++style) {
    attributes_[style] = without_colour[style];
    if (!colour || !profile[style]) continue;
    const Colours& colours = *profile[style];
    // Pair 0 is the terminal's own and cannot be set, so style 0 takes pair 1.
    const auto pair = static_cast<short>(style + 1);
    init_pair(pair, colours.foreground, colours.background);
    attributes_[style] =
        COLOR_PAIR(pair) | (colours.bold ? A_BOLD : A_NORMAL) | (colours.underline ? A_UNDERLINE : A_NORMAL);
  }
}

void Terminal::show(const Canvas& canvas) {
  shown_ = canvas;
  if (hung_up()) return;
  follow_window_size();
  draw();
}

void Terminal::draw() {
  attrset(A_NORMAL);
  erase();
  const Point origin{(LINES - screen_rows) / 2, (COLS - screen_columns) / 2};
  if (too_small()) {
    mvprintw(0, 0, "This window is too small.\nIt needs %d columns and %d rows,\nand has %d and %d.",
             screen_columns, screen_rows, COLS, LINES);
  } else {
    for (int row = 0; row < screen_rows; ++row) {
      for (int column = 0; column < screen_columns; ++column) {
        const Cell& cell = shown_.at({row, column});
        if (cell.character == 0) continue;
        move(origin.row + row, origin.column + column);
        draw_character(cell.character, attributes_[static_cast<std::size_t>(cell.style)]);
      }
    }
  }
  const bool cursor = shown_.cursor && !too_small();
  if (cursor) move(origin.row + shown_.cursor->row, origin.column + shown_.cursor->column);
  // The cursor is hidden before the refresh but shown only after it, when it stands in its place.
  if (!cursor) curs_set(0);
  refresh();
  if (cursor) curs_set(1);
}

void Terminal::follow_window_size() {
  winsize size{};
  // The flag is cleared before the size is asked for, so a change that comes in between sets it
  // again and is not lost.
  if (!resized.exchange(false) || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return;
  resize_term(size.ws_row, size.ws_col);
  clearok(curscr, true);
}

void Terminal::beep() {
  if (!hung_up()) ::beep();
}

bool Terminal::hung_up() {
  // No events are asked for, so poll reports only a hang-up or an error, and a waiting key does
  // not count.
  pollfd keyboard{.fd = STDIN_FILENO};
  if (poll(&keyboard, 1, 0) > 0) gone = true;
  return gone;
}

std::optional<Key> Terminal::waiting_key() {
  wint_t code = 0;
  for (int kind; (kind = get_wch(&code)) != ERR;) {
    std::optional<Key> key;
    if (kind == KEY_CODE_YES) {
      key = special_key(code);
    } else if (code == control('L')) {
      clearok(curscr, true);
      draw();
    } else if (std::iswprint(code)) {
      key = Key{Key::character, static_cast<int>(code)};
    } else if (code != escape_character || !skip_unknown_sequence()) {
      key = key_in(control_keys, code);
    }
    // While the window is too small, keys are read and dropped, since the operator cannot see what
    // they would do.
    if (key && !too_small()) return key;
  }
  return std::nullopt;
}

Key Terminal::read_key(Deadline deadline, WakeUp& wake_up) {
  for (;;) {
    eventfd_t rings = 0;
    // The bell is emptied before the flags are looked at. A signal that comes later rings it
    // again, and the poll below returns at once.
    eventfd_read(signal_bell, &rings);
    if (hung_up() || wake_up.cleared()) return {};
    if (resized) show(shown_);
    // Keys that curses has already taken in do not show on the descriptor, so they must be used up
    // before the poll. A waiting key also goes before a deadline that has passed.
    if (const std::optional<Key> key = waiting_key()) return *key;
    if (deadline.passed()) return {};
    pollfd watched[] = {{STDIN_FILENO, POLLIN}, {signal_bell, POLLIN}, {wake_up.descriptor(), POLLIN}};
    poll(watched, std::size(watched), deadline.remaining());
  }
}

}  // namespace qel::dialog
