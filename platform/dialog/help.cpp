/*
 * Gathers its lines once, when the window opens, and after that only shows and scrolls them. The
 * constructor wraps the help of the field at the cursor and the panel's paragraphs that apply now,
 * then adds a line for the keys that suit the panel's fields. paint shows up to 18 lines from
 * first_ on, and press moves first_ within the range that paint's indexing relies on.
 */
#include "platform/dialog/help.h"

#include <algorithm>

#include "platform/dialog/painter.h"

namespace qel::dialog {
namespace {

constexpr int text_width = 70;
constexpr int most_lines = 18;

struct KeyHelp {
  Control control;
  std::wstring_view text;
};

constexpr KeyHelp key_help[] = {
    {Control::choices, L"Number, Up, Down  Pick a choice; Enter opens it"},
    {Control::input, L"Tab, Shift-Tab    Go to the next or the previous field"},
    {Control::input, L"Insert            Change between inserting and typing over"},
    {Control::input, L"Ctrl-U, Ctrl-K    Erase the field, or the rest of it"},
    {Control::radio, L"Space             Choose the option ( ) at the cursor"},
    {Control::check, L"Space             Mark or unmark the box [ ] at the cursor"},
};
constexpr std::wstring_view list_help = L"PgUp, PgDn        Scroll a list; - and + show that there is more";
constexpr std::wstring_view bar_help = L"F10, F12          Go to the action bar, or to the command line";

// A condition names a variable. Without "unless" the paragraph shows when that variable has text,
// with it when the variable is empty.
bool applies(const HelpParagraph& paragraph, const Variables& variables) {
  if (paragraph.condition.empty()) return true;
  return variables.text(paragraph.condition).empty() == paragraph.unless;
}

}  // namespace

HelpWindow::HelpWindow(const Form& form) {
  if (const PanelField* field = form.focus().field; field && !field->help.empty()) {
    add_paragraph(field->help, Style::output);
  }
  for (const HelpParagraph& paragraph : form.panel().help) {
    if (applies(paragraph, form.variables())) add_paragraph(paragraph.text, Style::text);
  }
  add_keys(form.panel());
  while (!lines_.empty() && lines_.back().first.empty()) lines_.pop_back();
}

void HelpWindow::add_paragraph(std::wstring_view text, Style style) {
  while (!text.empty()) {
    // The search for a blank starts at index 70, one past the last column, so that a word ending
    // exactly in column 70 stays on the line. A longer word without a blank is cut at 70.
    std::size_t length = text.size() <= text_width ? text.size() : text.rfind(L' ', text_width);
    if (length == text.npos) length = text_width;
    lines_.emplace_back(text.substr(0, length), style);
    text.remove_prefix(std::min(text.find_first_not_of(L' ', length), text.size()));
  }
  lines_.emplace_back(L"", style);
}

void HelpWindow::add_keys(const Panel& panel) {
  for (const auto& [control, text] : key_help) {
    if (std::ranges::count(panel.fields, control, &PanelField::control) != 0)
      lines_.emplace_back(text, Style::heading);
  }
  if (std::ranges::any_of(panel.fields, &PanelField::list)) lines_.emplace_back(list_help, Style::heading);
  if (!panel.action_bar.empty()) lines_.emplace_back(bar_help, Style::heading);
}

void HelpWindow::paint(Canvas& canvas) const {
  const int shown = std::min(static_cast<int>(lines_.size()), most_lines);
  // The four extra rows are the two borders, an empty row and the legend.
  Box box{.rows = shown + 4, .columns = text_width + 4};
  box.corner = {(screen_rows - box.rows) / 2, (screen_columns - box.columns) / 2};
  canvas.restyle(Style::backdrop);
  canvas.cursor.reset();
  canvas.box(box, L"Help", Style::border, Style::text);
  for (int line = 0; line < shown; ++line) {
    const auto& [text, style] = lines_[first_ + line];
    canvas.write({box.corner.row + 1 + line, box.corner.column + 2}, text, style);
  }
  std::wstring legend = L" Esc=Close";
  if (first_ > 0) legend += L"  PgUp=Back";
  if (first_ + shown < std::ssize(lines_)) legend += L"  PgDn=More";
  paint_legend(canvas, {box.corner.row + box.rows - 2, box.corner.column + 1}, box.columns - 2, legend);
}

bool HelpWindow::press(Key key) {
  switch (key.kind) {
    case Key::up:
      --first_;
      break;
    case Key::down:
      ++first_;
      break;
    case Key::page_up:
      first_ -= most_lines;
      break;
    case Key::page_down:
      first_ += most_lines;
      break;
    default:
      return false;
  }
  // Keeps first_ + shown within lines_: with 30 lines first_ stays from 0 to 12, so PgDn from 5
  // gives 12 and not 23. With 18 lines or fewer it stays 0.
  first_ = std::clamp(first_, 0, std::max(static_cast<int>(lines_.size()) - most_lines, 0));
  return true;
}

}  // namespace qel::dialog
