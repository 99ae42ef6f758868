#include "platform/dialog/reader.h"

#include <algorithm>

#include "platform/dialog/dialog_manager.h"

namespace qel::dialog {
namespace {

constexpr int unshifted_keys = 10;
constexpr int help_key = 0;
constexpr int back_key = 6;
constexpr int forward_key = 7;
constexpr std::string_view action_bar_command = "AAB";
constexpr Timeout milliseconds_per_second = 1000;
// At the right end of the action bar's row, with a blank behind it.
constexpr std::wstring_view insert_marker = L"Insert";

std::uint8_t scan_code_of(int function_key) {
  return function_key < unshifted_keys ? scan_code::f1 + function_key
                                       : scan_code::shifted_f1 + function_key - unshifted_keys;
}

std::optional<Key> key_of(std::uint8_t scan) {
  if (scan == scan_code::enter) return Key{Key::enter};
  for (int key = 0; key < 2 * unshifted_keys; ++key) {
    if (scan_code_of(key) == scan) return Key{Key::function, key};
  }
  return std::nullopt;
}

}  // namespace

// ZKEYS is a count of bytes, and then a character and a scan code for each key. They are meant to open the
// action bar. Where they cannot they are dropped: they would end the read, and be stacked again for ever.
void Reader::stack_keys() {
  const Variable* variable = variables_.find("ZKEYS");
  if (!variable || form_.panel().action_bar.empty()) return;
  const std::string_view bytes = variable->bytes(0);
  const std::string_view pairs = bytes.substr(1, static_cast<std::uint8_t>(bytes[0]));
  for (std::size_t at = 1; at < pairs.size(); at += 2) {
    if (const std::optional<Key> key = key_of(pairs[at])) stacked_.push_back(*key);
  }
  if (stacked_.empty()) return;
  const Key first = stacked_.front();
  if (first.kind != Key::function || command_of(first.value) != action_bar_command) stacked_.clear();
}

std::uint16_t Reader::read() {
  form_.refresh();
  if (form_.command_line().field) command_at_start_ = form_.value(form_.command_line());
  std::optional<Ending> ending;
  while (!ending) ending = press(next_key());
  report(*ending);
  return ending->code;
}

void Reader::show() {
  Canvas canvas = paint(form_, variables_, surroundings_);
  if (editor_.inserting()) {
    const Point at{frame_row::action_bar, screen_columns - columns_of(insert_marker) - 1};
    canvas.write(at, insert_marker, Style::bar);
  }
  if (action_bar_) action_bar_->paint(canvas);
  if (help_) help_->paint(canvas);
  terminal_.show(canvas);
}

// The time-out waits for an operator who is busy: it would take his help or pull-down away, or run half a
// command.
Key Reader::next_key() {
  if (!stacked_.empty()) {
    const Key key = stacked_.front();
    stacked_.pop_front();
    return key;
  }
  show();
  const bool commanding = command_at_start_ && form_.value(form_.command_line()) != command_at_start_;
  const int seconds = help_ || action_bar_ || commanding ? 0 : variables_.number("ZTMO");
  return terminal_.read_key(seconds > 0 ? seconds * milliseconds_per_second : forever, wake_up_);
}

std::string Reader::command_of(int function_key) const {
  return variables_.word(function_key_variable(function_key + 1));
}

std::optional<Reader::Ending> Reader::press(Key key) {
  const Panel& panel = form_.panel();
  if (key.kind == Key::none) return Ending{code::no_key, scan_code::none};
  if (help_) {
    if (!help_->press(key)) help_.reset();
    return std::nullopt;
  }
  if (key.kind == Key::function) return press_function_key(key.value);
  if (action_bar_) return press_in_action_bar(key);
  if (key.kind == Key::escape) {
    return Ending{panel.frame == Frame::logon ? code::no_key : code::escape, scan_code::escape,
                  panel.escape_command};
  }
  if (key.kind == Key::enter || panel.any_key) return enter();
  if (key.kind == Key::page_up || key.kind == Key::page_down)
    return turn_page(key.kind == Key::page_up ? -1 : 1);
  beep_unless(editor_.press(key));
  return std::nullopt;
}

std::optional<Reader::Ending> Reader::press_in_action_bar(Key key) {
  const ActionBar::Outcome outcome = action_bar_->press(key);
  if (outcome == ActionBar::Outcome::stays) return std::nullopt;
  const std::string command = action_bar_->choice().command;
  const int number = action_bar_->choice_number() + 1;
  action_bar_.reset();
  if (outcome == ActionBar::Outcome::left) return std::nullopt;
  if (command == help_command) {
    help_.emplace(form_);
    return std::nullopt;
  }
  // What is left on the command line would take the action's place.
  if (command_at_start_) form_.set_value(form_.command_line(), L"");
  variables_.store("%AAB", number);
  return Ending{code::ok, scan_code::enter, command};
}

std::optional<Reader::Ending> Reader::press_function_key(int key) {
  const bool was_in_action_bar = action_bar_.has_value();
  action_bar_.reset();
  // A panel without the key set's legend promises help on F1, whatever that set says.
  const bool own_help = key == help_key && form_.panel().frame != Frame::full;
  const std::string command = own_help ? std::string(help_command) : command_of(key);
  if (command == help_command) {
    if (!own_help || !form_.panel().help.empty()) help_.emplace(form_);
  } else if (command == action_bar_command) {
    if (!was_in_action_bar && !form_.panel().action_bar.empty()) action_bar_.emplace(form_.panel());
  } else if (command == "UP" || command == "DOWN") {
    beep_unless(form_.scroll_pages(command == "UP" ? -1 : 1));
  } else if (command == "LEFT" || command == "RIGHT") {
    beep_unless(form_.scroll_sideways(command == "LEFT" ? -1 : 1));
  } else if (command == "SELECT") {
    const PanelField* field = form_.focus().field;
    beep_unless(field && field->control != Control::input && editor_.press({Key::character, ' '}));
  } else {
    return Ending{code::ok, scan_code_of(key), command};
  }
  return std::nullopt;
}

// Where the list has no more lines, the application may have another page.
std::optional<Reader::Ending> Reader::turn_page(int direction) {
  if (form_.scroll_pages(direction)) return std::nullopt;
  const int key = direction < 0 ? back_key : forward_key;
  if (form_.panel().frame == Frame::full && !command_of(key).empty()) return press_function_key(key);
  terminal_.beep();
  return std::nullopt;
}

// On a menu, a choice's number on the command line is as good as the cursor on it.
Reader::Ending Reader::enter() {
  const Panel& panel = form_.panel();
  Ending ending{code::ok, scan_code::enter, panel.enter_command};
  const std::wstring typed = command_at_start_ ? *form_.value(form_.command_line()) : L"";
  for (int row = 0; row < std::ssize(panel.choices); ++row) {
    const Stop choice{form_.field_called("%MENU"), row};
    if (typed.empty() ? form_.focus() != choice : typed != std::to_wstring(row + 1)) continue;
    if (!typed.empty()) form_.set_value(form_.command_line(), L"");
    form_.move_to(choice);
    variables_.store("%MENU", row + 1);
    ending.command = panel.choices[row].command;
  }
  return ending;
}

// A panel without fields leaves the cursor variables alone, so that the cursor comes back after a notice.
void Reader::report(const Ending& ending) {
  form_.commit();
  const char response[] = {static_cast<char>(ending.scan_code), '\0'};
  variables_.store("ZRSP", std::string_view(response, sizeof response));
  variables_.store("ZCMD", ending.command);
  const Stop focus = form_.focus();
  if (!focus.field) return;
  variables_.store("ZFLD", focus.field->name);
  variables_.store("ZROW", focus.row);
  const int position = form_.position();
  variables_.store("ZCRS", focus.field->scroll ? position : std::min(position, focus.field->width - 1));
}

void Reader::beep_unless(bool done) {
  if (!done) terminal_.beep();
}

}  // namespace qel::dialog
