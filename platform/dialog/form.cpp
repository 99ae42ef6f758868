#include "platform/dialog/form.h"

#include <algorithm>

namespace qel::dialog {
namespace {

constexpr int command_width = 66;
// A pop-up has a border, an empty row and its legend beside its picture, and a blank at each side.
constexpr int popup_extra_rows = 4;
constexpr int popup_extra_columns = 4;
constexpr int least_popup_width = 32;

bool is_changeable(const PanelField* field) { return field->control != Control::output; }

}  // namespace

Form::Form(Panel panel, const Variables& variables) : panel_(std::move(panel)), variables_(variables) {
  lay_out();
  refresh();
}

void Form::lay_out() {
  if (panel_.frame == Frame::popup) {
    const int width = std::max(
        {panel_.picture_width(), columns_of(panel_.title), columns_of(panel_.legend), least_popup_width});
    popup_box_.rows = static_cast<int>(panel_.picture.size()) + popup_extra_rows;
    popup_box_.columns = std::min(width + popup_extra_columns, screen_columns);
    popup_box_.corner = {(frame_row::command - popup_box_.rows) / 2,
                         (screen_columns - popup_box_.columns) / 2};
    origin_ = {popup_box_.corner.row + 1, popup_box_.corner.column + 2};
  }
  for (PanelField& field : panel_.fields) {
    field.row += origin_.row;
    field.column += origin_.column;
  }
  if (panel_.frame != Frame::full) return;
  panel_.fields.push_back({.variable = "%COMMAND",
                           .name = "%COMMAND",
                           .control = Control::input,
                           .row = frame_row::command,
                           .column = static_cast<int>(command_prompt.size()),
                           .width = command_width,
                           .upper = true,
                           .help = L"Command line: type the name of a view to go there, or a command such "
                                   L"as %MENU. A command followed by ? is explained."});
}

void Form::refresh() {
  for (const PanelField& field : panel_.fields) {
    if (field.list) scroll(field, 0);
  }
  if (std::ranges::count(stops(), focus_) == 0) move_to_default();
}

void Form::commit() {
  for (const auto& [place, text] : typed_) variables_.store(*variable_of(*place.first), place.second, text);
  typed_.clear();
}

std::optional<std::wstring> Form::value(Stop stop) const {
  const Variable* variable = variable_of(*stop.field);
  const int element = element_of(stop);
  if (!variable || element >= variable->count) return std::nullopt;
  if (const auto typed = typed_.find({stop.field, element}); typed != typed_.end()) return typed->second;
  std::wstring text = variables_.text(*variable, element);
  if (stop.field->number) {
    text.erase(0, text.find_first_not_of(L' '));
    while (std::ssize(text) > stop.field->width && text.starts_with(L'0')) text.erase(0, 1);
  }
  return text;
}

bool Form::is_on(Stop button) const {
  const std::wstring text = value(button).value_or(L"");
  if (button.field->control == Control::radio) return text == from_utf8(button.field->radio_value);
  return !text.empty() && text != L"0";
}

bool Form::set_value(Stop stop, std::wstring text) {
  text.resize(without_trailing_blanks(text).size());
  if (!variables_.fits(*variable_of(*stop.field), text)) return false;
  typed_[{stop.field, element_of(stop)}] = std::move(text);
  return true;
}

// The buttons of a group share their variable, so it is changed at once.
void Form::toggle(Stop button) {
  const bool radio = button.field->control == Control::radio;
  const std::wstring text = is_on(button) ? L"0" : radio ? from_utf8(button.field->radio_value) : L"1";
  variables_.store(*variable_of(*button.field), element_of(button), text);
}

// In a list that has nothing else to stop at, the first column takes the cursor.
bool Form::takes_cursor(const PanelField& field) const {
  const auto by_itself = [](const PanelField* one) { return is_changeable(one) || one->select; };
  if (by_itself(&field)) return true;
  if (!field.list) return false;
  const std::vector<const PanelField*> columns = columns_beside(field);
  return !columns.empty() && columns.front() == &field && std::ranges::none_of(columns, by_itself);
}

std::vector<Stop> Form::stops() const {
  std::vector<Stop> stops;
  for (const PanelField& field : panel_.fields) {
    if (!takes_cursor(field) || (field.control != Control::choices && !variable_of(field))) continue;
    const int rows =
        field.list ? std::clamp(list_length(field) - first_element(field), 1, field.rows) : field.rows;
    for (int row = 0; row < rows; ++row) stops.push_back({&field, row});
  }
  std::ranges::stable_sort(stops, {}, [](Stop stop) { return stop.point().row; });
  return stops;
}

void Form::move_to(Stop stop, int position) {
  focus_ = stop;
  position_ = position;
}

void Form::move_to_default() {
  const std::vector<Stop> all = stops();
  const bool question = is_single_question();
  const auto rank = [&](Stop stop) {
    if (stop.field->cursor || (question && stop.field->control == Control::radio && is_on(stop))) return 0;
    if (stop == command_line()) return 3;
    return is_changeable(stop.field) ? 1 : 2;
  };
  move_to(all.empty() ? Stop{} : *std::ranges::min_element(all, {}, rank));
}

void Form::place_cursor(const std::string& name, int position, int row) {
  refresh();
  move_to_default();
  if (is_single_question()) return;
  // The name may be that of a column which is only shown: the cursor then goes to that row of its list.
  const PanelField* named = field_called(name);
  if (!named) return;
  const bool by_list = named->list && !takes_cursor(*named);
  for (const Stop stop : stops()) {
    const bool meant = by_list ? stop.field->list && stop.field->row == named->row : stop.field == named;
    if (!meant || stop.row > row || (stop.row > 0 && stop.field != focus_.field)) continue;
    const bool typing = stop.field->control == Control::input;
    move_to(stop, typing && position < variable_of(*stop.field)->length ? position : 0);
  }
}

const PanelField* Form::field_called(const std::string& name) const {
  auto found = std::ranges::find(panel_.fields, name, &PanelField::name);
  if (found == panel_.fields.end()) found = std::ranges::find(panel_.fields, name, &PanelField::variable);
  return found == panel_.fields.end() ? nullptr : &*found;
}

bool Form::is_single_question() const {
  const PanelField* first = nullptr;
  for (const PanelField& field : panel_.fields) {
    if (!takes_cursor(field) || &field == command_line().field) continue;
    if (field.control != Control::radio || (first && first->variable != field.variable)) return false;
    first = &field;
  }
  return first != nullptr;
}

std::vector<const PanelField*> Form::columns_beside(const PanelField& column) const {
  std::vector<const PanelField*> columns;
  for (const PanelField& field : panel_.fields) {
    if (field.list && field.row == column.row && variable_of(field)) columns.push_back(&field);
  }
  return columns;
}

int Form::first_element(const PanelField& column) const {
  const Variable* variable = variable_of(column);
  return column.list && variable && variable->first_element ? variable->first_element->get() : 0;
}

int Form::list_length(const PanelField& column) const {
  const std::vector<const PanelField*> columns = columns_beside(column);
  int elements = columns.empty() ? 0 : UINT16_MAX;
  for (const PanelField* field : columns) elements = std::min(elements, variable_of(*field)->count);
  if (std::ranges::any_of(columns, is_changeable)) return elements;
  const auto last_is_empty = [&](const PanelField* field) {
    return variable_of(*field)->bytes(elements - 1).find_first_not_of(std::string_view(" \0", 2)) ==
           std::string::npos;
  };
  while (elements > 0 && std::ranges::all_of(columns, last_is_empty)) --elements;
  return elements;
}

int Form::first_column(const PanelField& field) const {
  const Variable* variable = variable_of(field);
  return field.scroll && variable && variable->first_column ? variable->first_column->get() : 0;
}

// The first column leads. An index that the application set stays as long as it names a line.
bool Form::scroll(const PanelField& column, int lines) {
  const std::vector<const PanelField*> columns = columns_beside(column);
  if (columns.empty()) return false;
  const int length = list_length(column);
  const int last_page = std::max(length - column.rows, 0);
  const int before = first_element(*columns.front());
  const int first = std::clamp(before + lines, 0, before < length ? std::max(before, last_page) : last_page);
  for (const PanelField* field : columns) {
    if (U16* index = variable_of(*field)->first_element) *index = static_cast<std::uint16_t>(first);
  }
  return first_element(*columns.front()) != before;
}

// The list that holds the cursor, or else the first that can move.
bool Form::scroll_pages(int pages) {
  if (focus_.field && focus_.field->list) return scroll(*focus_.field, pages * focus_.field->rows);
  return std::ranges::any_of(panel_.fields, [&](const PanelField& field) {
    return field.list && scroll(field, pages * field.rows);
  });
}

bool Form::scroll_sideways(int direction) {
  bool moved = false;
  for (const PanelField& field : panel_.fields) {
    const Variable* variable = variable_of(field);
    if (!field.scroll || !variable || !variable->first_column) continue;
    const int step = std::max(field.width / 2, 1);
    const int first =
        std::clamp(first_column(field) + direction * step, 0, std::max(variable->length - field.width, 0));
    moved |= first != first_column(field);
    *variable->first_column = static_cast<std::uint16_t>(first);
  }
  return moved;
}

}  // namespace qel::dialog
