#include "platform/dialog/canvas.h"

#include <algorithm>
#include <cwchar>

namespace qel::dialog {

int columns_of(std::wstring_view text) {
  int columns = 0;
  for (const wchar_t character : text) columns += wcwidth(character) == 2 ? 2 : 1;
  return columns;
}

// What is left of a wide character that is partly overwritten becomes a blank.
void Canvas::put(Point at, Cell cell) {
  if (at.row < 0 || at.row >= screen_rows || at.column < 0 || at.column >= screen_columns) return;
  Cell* row = cells_[at.row];
  if (row[at.column].character == 0 && at.column > 0) row[at.column - 1].character = L' ';
  if (at.column + 1 < screen_columns && row[at.column + 1].character == 0)
    row[at.column + 1].character = L' ';
  row[at.column] = cell;
}

int Canvas::write(Point at, std::wstring_view text, Style style, int end) {
  for (const wchar_t character : text) {
    const int columns = columns_of({&character, 1});
    if (at.column + columns > std::min(end, screen_columns)) break;
    put(at, {character, style});
    if (columns == 2) put({at.row, at.column + 1}, {0, style});
    at.column += columns;
  }
  return at.column;
}

int Canvas::write(Point at, std::wstring_view text, Style style) {
  return write(at, text, style, screen_columns);
}

void Canvas::fill(Point at, int width, std::wstring_view text, Style style) {
  const int end = at.column + width;
  for (at.column = write(at, text, style, end); at.column < end; ++at.column) put(at, {L' ', style});
}

void Canvas::centre(int row, std::wstring_view text, Style style) {
  write({row, std::max(0, (screen_columns - columns_of(text)) / 2)}, text, style);
}

void Canvas::box(const Box& box, std::wstring_view title, Style border, Style inside) {
  const auto [top, left] = box.corner;
  const std::wstring edge(box.columns - 2, L'─');
  write({top, left}, L'┌' + edge + L'┐', border);
  for (int row = top + 1; row < top + box.rows - 1; ++row) {
    put({row, left}, {L'│', border});
    fill({row, left + 1}, box.columns - 2, L"", inside);
    put({row, left + box.columns - 1}, {L'│', border});
  }
  write({top + box.rows - 1, left}, L'└' + edge + L'┘', border);
  if (title.empty()) return;
  const std::wstring framed = L' ' + std::wstring(title) + L' ';
  write({top, left + (box.columns - columns_of(framed)) / 2}, framed, Style::title);
}

void Canvas::restyle(Style style) {
  for (auto& row : cells_) {
    for (Cell& cell : row) cell.style = style;
  }
}

}  // namespace qel::dialog
