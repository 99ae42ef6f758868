#include "platform/dialog/action_bar.h"

#include <algorithm>
#include <cwctype>

#include "platform/dialog/painter.h"

namespace qel::dialog {
namespace {

int around(int index, std::size_t count) {
  return (index + static_cast<int>(count)) % static_cast<int>(count);
}

}  // namespace

void ActionBar::paint(Canvas& canvas) const {
  const Point title{frame_row::action_bar, bar_column(panel_, pull_down_)};
  canvas.write(title, L' ' + panel_.action_bar[pull_down_].title + L' ', Style::bar_selected);
  canvas.cursor = title;
  paint_legend(canvas, {frame_row::legend, 0}, screen_columns,
               open_ ? L"Enter=Do it  Up/Down=Pick  Left/Right=Other actions  Esc=Back to the panel"
                     : L"Enter=Open  Left/Right=Other actions  Esc=Back to the panel");
  if (!open_) return;

  // Each action shows its command, which can be typed instead.
  std::vector<std::wstring> lines;
  std::size_t width = 0;
  for (std::size_t index = 0; index < choices().size(); ++index) {
    width = std::max(width, lines.emplace_back(numbered(choices(), index)).size());
  }
  constexpr int command_columns = 10;
  Box box{.rows = static_cast<int>(lines.size()) + 2,
          .columns = std::min(static_cast<int>(width) + command_columns + 2, screen_columns)};
  box.corner = {title.row + 1, std::min(title.column, screen_columns - box.columns)};
  canvas.box(box, L"", Style::bar, Style::bar);
  for (int index = 0; index < std::ssize(lines); ++index) {
    const Point at{box.corner.row + 1 + index, box.corner.column + 1};
    const std::string& command = choices()[index].command;
    lines[index].resize(width + 1, L' ');
    if (command != help_command) lines[index] += from_utf8(command);
    canvas.fill(at, box.columns - 2, lines[index], index == choice_ ? Style::bar_selected : Style::bar);
    if (index == choice_) canvas.cursor = at;
  }
}

ActionBar::Outcome ActionBar::press(Key key) {
  if (const std::optional<int> picked = picker_.pick(key, choices().size())) {
    choice_ = *picked;
    open_ = true;
    return Outcome::stays;
  }
  switch (key.kind) {
    case Key::escape:
      return Outcome::left;
    case Key::enter:
      if (std::exchange(open_, true)) return Outcome::chosen;
      break;
    case Key::down:
      if (std::exchange(open_, true)) choice_ = around(choice_ + 1, choices().size());
      break;
    case Key::up:
      if (open_) choice_ = around(choice_ - 1, choices().size());
      break;
    case Key::right:
    case Key::tab:
      turn_to(pull_down_ + 1);
      break;
    case Key::left:
    case Key::back_tab:
      turn_to(pull_down_ - 1);
      break;
    case Key::character:
      open_by_initial(key.value);
      break;
    default:
      break;
  }
  return Outcome::stays;
}

void ActionBar::turn_to(int pull_down) {
  pull_down_ = around(pull_down, panel_.action_bar.size());
  choice_ = 0;
}

void ActionBar::open_by_initial(wchar_t letter) {
  for (int step = 0; step < std::ssize(panel_.action_bar); ++step) {
    const int index = around(pull_down_ + open_ + step, panel_.action_bar.size());
    if (std::towupper(panel_.action_bar[index].title[0]) != std::towupper(letter)) continue;
    turn_to(index);
    open_ = true;
    return;
  }
}

}  // namespace qel::dialog
