/*
 * Draws a form into a canvas, layer upon layer: the frame, the panel's picture, the line selected
 * in a list, the fields and the marks of longer lists. What is drawn later covers what was there,
 * so the order of the steps in Painter::paint matters. A Painter serves a single call and holds
 * only references to the form, the variables and the surroundings. The free functions for legends,
 * the action bar and numbered choices lay out text that other windows can line up with.
 */
#include "platform/dialog/painter.h"

#include <algorithm>

namespace qel::dialog {
namespace {

constexpr std::wstring_view alert_marker = L" ALERT ";

class Painter {
 public:
  Painter(const Form& form, const Variables& variables, const Surroundings& surroundings)
      : form_(form), panel_(form.panel()), variables_(variables), surroundings_(surroundings) {}

  Canvas paint() {
    panel_.frame == Frame::popup ? popup_frame() : screen_frame();
    Point at = form_.origin();
    for (const PictureRow& row : panel_.picture) {
      canvas_.write(at, row.text, row.heading ? Style::heading : Style::text);
      ++at.row;
    }
    // Takes its characters from the canvas, so the picture must be there already. The fields come
    // after it and draw their own cells again.
    highlight_list_line();
    for (const PanelField& field : panel_.fields) {
      for (int row = 0; row < field.rows; ++row) paint_stop({&field, row});
    }
    mark_longer_lists();
    return canvas_;
  }

 private:
  // The panel's own legend comes first, then the key set for a full frame. Other frames get one
  // made to fit: a panel with nothing but plain output fields asks no question, so it offers only
  // Enter=Continue.
  std::wstring legend() const {
    if (!panel_.legend.empty()) return panel_.legend;
    if (panel_.frame == Frame::full) return variables_.text("%KEYS");
    const bool question = std::ranges::any_of(panel_.fields, [](const PanelField& field) {
      return field.control != Control::output || field.list;
    });
    return std::wstring(question ? L"Enter=OK  Esc=Cancel" : L"Enter=Continue") +
           (panel_.help.empty() ? L"" : L"  F1=Help");
  }

  void screen_frame() {
    canvas_.fill({frame_row::window, 0}, screen_columns, variables_.text("%WINDOW"), Style::window);
    std::wstring title = panel_.title.empty() ? variables_.text("%TITLE") : panel_.title;
    // For a title of blanks the search gives npos, and the erase then empties the title.
    title.erase(0, title.find_first_not_of(L' '));
    canvas_.centre(frame_row::title, title, Style::title);
    if (surroundings_.panel_name) canvas_.write({frame_row::title, 0}, from_utf8(panel_.name), Style::text);
    paint_legend(canvas_, {frame_row::legend, 0}, screen_columns, legend());
    // The other frames have no command line, so the message takes its row.
    if (panel_.frame != Frame::full) return message(frame_row::command);

    message(frame_row::message);
    canvas_.fill({frame_row::action_bar, 0}, screen_columns, L"", Style::bar);
    for (std::size_t index = 0; index < panel_.action_bar.size(); ++index) {
      canvas_.write({frame_row::action_bar, bar_column(panel_, index) + 1}, panel_.action_bar[index].title,
                    Style::bar);
    }
    if (surroundings_.alert) {
      canvas_.write({frame_row::title, screen_columns - columns_of(alert_marker)}, alert_marker,
                    Style::alert);
    }
    canvas_.write({frame_row::command, 0}, command_prompt, Style::text);
  }

  // The keys of the panel underneath do not hold now, so its last rows are not shown.
  void popup_frame() {
    canvas_ = surroundings_.backdrop;
    // The copied cursor belongs to the panel underneath. Unless a field of the pop-up has the
    // focus, none is to show.
    canvas_.cursor.reset();
    for (int row = frame_row::message; row < screen_rows; ++row)
      canvas_.fill({row, 0}, screen_columns, L"", Style::text);
    canvas_.restyle(Style::backdrop);
    canvas_.write({frame_row::message, 0}, variables_.text("%MESSAGE"), Style::backdrop);
    const Box& box = form_.popup_box();
    canvas_.box(box, panel_.title, Style::border, Style::text);
    const int bottom = box.corner.row + box.rows - 1;
    paint_legend(canvas_, {bottom - 1, box.corner.column + 1}, box.columns - 2, L' ' + legend());
    if (surroundings_.panel_name)
      canvas_.write({bottom, box.corner.column + 2}, from_utf8(panel_.name), Style::text);
  }

  void message(int row) { canvas_.write({row, 0}, variables_.text("%MESSAGE"), Style::message); }

  // True for what lies in the line that the cursor has selected.
  bool selected(Stop stop) const {
    // Only a cursor on an output field selects. In a list it selects the fields of all columns on
    // the same screen row, elsewhere just itself.
    const Stop focus = form_.focus();
    if (!focus.field || focus.field->control != Control::output) return false;
    return stop == focus || (stop.field->list && stop.point().row == focus.point().row);
  }

  // Colours the gaps between the columns of the selected line. For columns at 5 and 20 the first
  // only sets from to 5, and the second restyles the cells 5 to 19 with the characters they have.
  // Columns with too few rows to reach the line are passed over.
  void highlight_list_line() {
    int from = screen_columns;
    for (const PanelField& field : panel_.fields) {
      if (!selected({&field, form_.focus().row}) || form_.focus().row >= field.rows) continue;
      const int row = form_.focus().point().row;
      for (from = std::min(from, field.column); from < field.column; ++from) {
        canvas_.write({row, from}, std::wstring(1, canvas_.at({row, from}).character), Style::selected);
      }
    }
  }

  void paint_stop(Stop stop) {
    const bool focused = stop == form_.focus();
    const Point at = stop.point();
    if (focused) canvas_.cursor = at;
    if (stop.field->control == Control::choices) {
      canvas_.fill(at, stop.field->width, numbered(panel_.choices, stop.row),
                   focused ? Style::selected : Style::output);
      return;
    }
    const std::optional<std::wstring> value = form_.value(stop);
    // Without a value nothing is drawn, and the picture shows through.
    if (!value) return;
    if (stop.field->control == Control::input) return input(stop, *value);
    if (stop.field->control == Control::output) return output(stop, *value);
    std::wstring button = stop.field->control == Control::radio ? L"(*)" : L"[X]";
    if (!form_.is_on(stop)) button[1] = L' ';
    // The button begins one column to the left, so that the mark between the brackets, and the
    // cursor with it, stands in the field's own column.
    canvas_.write({at.row, at.column - 1}, button, focused ? Style::selected : Style::output);
  }

  void input(Stop stop, std::wstring text) {
    const PanelField& field = *stop.field;
    if (field.hidden) text.assign(text.size(), L'*');
    std::size_t first = form_.first_column(field);
    if (stop == form_.focus()) {
      const std::size_t position = form_.position();
      // The cursor may stand behind the end of the text. The blanks keep substr within range and
      // give the cursor cells to stand on.
      text.resize(std::max(text.size(), position), L' ');
      const auto before_cursor = [&] { return columns_of(text.substr(first, position - first)); };
      // Finds the least first that brings the cursor into view, in screen columns because a wide
      // character takes two. With width 10 and scroll 1, at most 9 columns may precede the cursor:
      // at position 12, in narrow characters, first becomes 3.
      for (first = 0; before_cursor() > field.width - field.scroll;) ++first;
      canvas_.cursor->column = std::min(field.column + before_cursor(), screen_columns - 1);
    }
    canvas_.fill(stop.point(), field.width, text.erase(0, first), Style::input);
  }

  void output(Stop stop, std::wstring text) {
    const PanelField& field = *stop.field;
    if (field.hidden) text.clear();
    // A number that is too long becomes stars, since a cut one would read as another number. A
    // shorter one moves to the right: 42 in a width of 5 gets three blanks before it.
    if (field.number && std::ssize(text) > field.width) text.assign(field.width, L'*');
    if (field.number) text.insert(0, field.width - text.size(), L' ');
    text.erase(0, form_.first_column(field));
    for (Point at = stop.point(); at.row < stop.point().row + field.lines; ++at.row) {
      canvas_.fill(at, field.width, text, selected(stop) ? Style::selected : Style::output);
      // Counts the characters that fit in this line; the rest goes on to the next. With width 5
      // and four characters of two columns each, shown falls from 4 to 2, and two are left over.
      std::size_t shown = std::min<std::size_t>(text.size(), field.width);
      while (columns_of(text.substr(0, shown)) > field.width) --shown;
      text.erase(0, shown);
    }
  }

  // "-" and "+" behind a list's last column tell that there is more above or below.
  void mark_longer_lists() {
    // Lists that start in the same row are columns of one list. The later field replaces the
    // earlier, so one pair of marks is drawn, behind the last.
    std::map<int, const PanelField*> last_columns;
    for (const PanelField& field : panel_.fields) {
      if (field.list) last_columns[field.row] = &field;
    }
    for (const auto& [row, field] : last_columns) {
      const int column = std::min(field->column + field->width + 1, screen_columns - 1);
      const int first = form_.first_element(*field);
      if (first > 0) canvas_.write({row, column}, L"-", Style::heading);
      if (first + field->rows < form_.list_length(*field)) {
        canvas_.write({row + field->rows - 1, column}, L"+", Style::heading);
      }
    }
  }

  const Form& form_;
  const Panel& panel_;
  const Variables& variables_;
  const Surroundings& surroundings_;
  Canvas canvas_;
};

}  // namespace

Canvas paint(const Form& form, const Variables& variables, const Surroundings& surroundings) {
  return Painter(form, variables, surroundings).paint();
}

void paint_legend(Canvas& canvas, Point at, int width, std::wstring_view legend) {
  canvas.fill(at, width, legend, Style::legend);
  // A key's name runs from the blank before "=", or from the start of the text, where npos + 1
  // gives 0. In " Esc=Close" that is 1 to 4. Names that begin beyond the width are left out.
  for (std::size_t equals = 0; (equals = legend.find(L'=', equals + 1)) != legend.npos;) {
    const std::size_t start = legend.rfind(L' ', equals) + 1;
    const int column = columns_of(legend.substr(0, start));
    if (column < width)
      canvas.write({at.row, at.column + column}, legend.substr(start, equals - start), Style::key);
  }
}

// Each title takes its own columns and two blanks: after "File" the next one begins at 6.
int bar_column(const Panel& panel, std::size_t pull_down) {
  int column = 0;
  for (std::size_t index = 0; index < pull_down; ++index)
    column += columns_of(panel.action_bar[index].title) + 2;
  return column;
}

std::wstring numbered(const std::vector<Choice>& choices, std::size_t index) {
  // From ten choices on, the numbers below 10 get one more blank, so that the full stops line up.
  const bool narrower = choices.size() >= 10 && index + 1 < 10;
  return (narrower ? L"  " : L" ") + std::to_wstring(index + 1) + L". " + choices[index].text + L' ';
}

}  // namespace qel::dialog
