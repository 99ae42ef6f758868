#include "platform/dialog/editor.h"

#include <algorithm>
#include <cwctype>

namespace qel::dialog {

std::optional<int> NumberPicker::pick(Key key, std::size_t choices) {
  const std::size_t before = std::exchange(typed_, 0);
  if (key.kind != Key::character || key.value < '0' || key.value > '9') return std::nullopt;
  const std::size_t digit = key.value - '0';
  const std::size_t number = before * 10 + digit <= choices ? before * 10 + digit : digit;
  if (number == 0 || number > choices) return std::nullopt;
  typed_ = number;
  return static_cast<int>(number) - 1;
}

bool Editor::press(Key key) {
  const Stop focus = form_.focus();
  if (!focus.field) return false;
  if (key.kind != Key::character) picker_ = {};
  switch (key.kind) {
    case Key::tab:
      return step(1, true);
    case Key::back_tab:
      return step(-1, true);
    case Key::down:
      return change_row(1);
    case Key::up:
      return change_row(-1);
    case Key::command_line:
      return go_to_command_line();
    case Key::insert:
      inserting_ = !inserting_;
      return true;
    default:
      break;
  }
  if (focus.field->control == Control::input) return edit_text(key);
  if (key.kind == Key::character) return type(key);
  if (key.kind != Key::left && key.kind != Key::right) return false;
  const int direction = key.kind == Key::right ? 1 : -1;
  const bool wide_list = focus.field->list && std::ranges::any_of(form_.panel().fields, &PanelField::scroll);
  return wide_list ? form_.scroll_sideways(direction) : step(direction, false);
}

bool Editor::edit_text(Key key) {
  const Stop focus = form_.focus();
  std::wstring text = form_.value(focus).value_or(L"");
  const int length = static_cast<int>(text.size());
  const int limit = focus.field->scroll ? std::max(length, focus.field->width) : focus.field->width;
  int position = form_.position();
  const auto move_to = [&](int target) {
    form_.move_to(focus, target);
    return true;
  };
  text.resize(std::max(length, position + 1), L' ');
  switch (key.kind) {
    case Key::left:
      return position > 0 ? move_to(position - 1) : step(-1, false);
    case Key::right:
      return position < limit - 1 ? move_to(position + 1) : step(1, false);
    case Key::home:
      return move_to(0);
    case Key::end:
      return move_to(length);
    case Key::erase:
      text.erase(position, 1);
      break;
    case Key::erase_to_end:
      text.resize(position);
      break;
    case Key::erase_field:
      text.clear();
      position = 0;
      break;
    case Key::backspace:
      if (position == 0) return false;
      text.erase(--position, 1);
      break;
    case Key::character:
      if (position >= limit && !focus.field->scroll) return false;
      // A number is typed anew, lest its old last digits stay behind the new ones.
      if (focus.field->number && position == 0 && !inserting_) text = L" ";
      text.replace(position++, inserting_ ? 0 : 1, 1,
                   focus.field->upper ? std::towupper(key.value) : key.value);
      if (!focus.field->scroll && columns_of(without_trailing_blanks(text)) > limit) return false;
      break;
    default:
      return false;
  }
  return form_.set_value(focus, text) && move_to(position);
}

// A character outside an input field works a button, picks by number, or begins a command.
bool Editor::type(Key key) {
  const Stop focus = form_.focus();
  const Control control = focus.field->control;
  if (key.value == ' ') {
    if (control != Control::radio && control != Control::check) return false;
    if (!form_.is_single_question() || !form_.is_on(focus)) form_.toggle(focus);
    return true;
  }
  if ((control == Control::radio || control == Control::choices) && std::iswdigit(key.value)) {
    std::vector<Stop> group = form_.stops();
    std::erase_if(group, [&](Stop stop) { return stop.field->variable != focus.field->variable; });
    const std::optional<int> picked = picker_.pick(key, group.size());
    if (!picked) return false;
    form_.move_to(group[*picked]);
    if (control == Control::radio && !form_.is_on(form_.focus())) form_.toggle(form_.focus());
    return true;
  }
  return go_to_command_line() && edit_text(key);
}

bool Editor::go_to_command_line() {
  const Stop command = form_.command_line();
  if (!command.field || !form_.value(command)) return false;
  form_.move_to(command, static_cast<int>(form_.value(command)->size()));
  return true;
}

// Tab passes over the other rows of a list that can only be looked at.
bool Editor::step(int direction, bool leave_list) {
  const std::vector<Stop> stops = form_.stops();
  const Stop focus = form_.focus();
  const auto count = std::ssize(stops);
  const auto only_shown = [](Stop stop) {
    return stop.field->control == Control::output || stop.field->control == Control::choices;
  };
  auto index = std::ranges::find(stops, focus) - stops.begin();
  for (int tried = 0; tried < count; ++tried) {
    index = (index + direction + count) % count;
    const Stop stop = stops[index];
    if (leave_list && only_shown(stop) && (stop.field == focus.field || stop.row > 0)) continue;
    arrive_at(stop);
    return true;
  }
  return false;
}

// To the nearest stop of the next row that has one, around the edge of the screen.
bool Editor::change_row(int direction) {
  const Stop focus = form_.focus();
  const bool at_edge = focus.row == (direction > 0 ? focus.field->rows - 1 : 0);
  if (focus.field->list && at_edge && form_.scroll(*focus.field, direction)) {
    form_.move_to(focus);
    return true;
  }
  const Point from = focus.point();
  const auto distance = [&](Stop stop) {
    const int rows = ((stop.point().row - from.row) * direction + screen_rows - 1) % screen_rows;
    return std::pair(rows, std::abs(stop.point().column - from.column));
  };
  const std::vector<Stop> stops = form_.stops();
  const Stop target = *std::ranges::min_element(stops, {}, distance);
  if (target == focus) return step(direction, false);
  arrive_at(target);
  return true;
}

void Editor::arrive_at(Stop stop) {
  form_.move_to(stop);
  if (stop.field->control == Control::radio && form_.is_single_question() && !form_.is_on(stop))
    form_.toggle(stop);
}

}  // namespace qel::dialog
