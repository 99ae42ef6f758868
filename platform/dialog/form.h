// The current panel with its values: where the cursor is, what has been typed, and how far its lists are
// scrolled. Typed text reaches the variables with commit().
#pragma once

#include "platform/dialog/canvas.h"
#include "platform/dialog/variables.h"

namespace qel::dialog {

// Rows of the screen.
namespace frame_row {
inline constexpr int window = 0;
inline constexpr int action_bar = 1;
inline constexpr int title = 2;
inline constexpr int body = 3;
inline constexpr int message = 21;
inline constexpr int command = 22;
inline constexpr int legend = 23;
}  // namespace frame_row

inline constexpr std::wstring_view command_prompt = L"Command ===> ";

// A place where the cursor can be: one row of a field.
struct Stop {
  const PanelField* field = nullptr;
  int row = 0;

  Point point() const { return {field->row + row, field->column}; }
  bool operator==(const Stop&) const = default;
};

class Form {
 public:
  Form(Panel panel, const Variables& variables);
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Its fields have their places on the screen, and the command line is one of them.
  const Panel& panel() const { return panel_; }
  const Variables& variables() const { return variables_; }
  Point origin() const { return origin_; }
  const Box& popup_box() const { return popup_box_; }

  // Takes note of what the application has changed since the last read.
  void refresh();
  void commit();

  // Nothing for a row beyond the field's array, or when its variable is not defined.
  std::optional<std::wstring> value(Stop stop) const;
  bool is_on(Stop button) const;
  // False when the variable cannot hold the text.
  bool set_value(Stop stop, std::wstring text);
  void toggle(Stop button);

  // From the top, and from the left.
  std::vector<Stop> stops() const;
  Stop focus() const { return focus_; }
  int position() const { return position_; }
  void move_to(Stop stop, int position = 0);
  // An unknown name stands for the panel's first input.
  void place_cursor(const std::string& name, int position, int row);
  // Its field is null when the panel has none.
  Stop command_line() const { return {field_called("%COMMAND")}; }
  const PanelField* field_called(const std::string& name) const;
  // True when one group of radio buttons is all that can be changed. The choice then follows the cursor.
  bool is_single_question() const;

  // The fields of one picture row that have `rows` are the columns of a list.
  int first_element(const PanelField& column) const;
  // Up to the last line with a text, unless the list can be typed into.
  int list_length(const PanelField& column) const;
  int first_column(const PanelField& field) const;
  // These give false when nothing moved.
  bool scroll(const PanelField& column, int lines);
  bool scroll_pages(int pages);
  bool scroll_sideways(int direction);

 private:
  void lay_out();
  const Variable* variable_of(const PanelField& field) const { return variables_.find(field.variable); }
  int element_of(Stop stop) const { return first_element(*stop.field) + stop.row; }
  std::vector<const PanelField*> columns_beside(const PanelField& column) const;
  bool takes_cursor(const PanelField& field) const;
  void move_to_default();

  Panel panel_;
  const Variables& variables_;
  Point origin_{frame_row::body, 0};
  Box popup_box_;
  std::map<std::pair<const PanelField*, int>, std::wstring> typed_;
  Stop focus_;
  int position_ = 0;
};

}  // namespace qel::dialog
