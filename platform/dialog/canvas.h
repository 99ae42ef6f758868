// The image of a screen, which is put together here and then handed to the terminal.
#pragma once

#include "platform/dialog/formats/panel.h"
#include "platform/dialog/formats/settings.h"

namespace qel::dialog {

struct Point {
  int row = 0;
  int column = 0;
};

struct Box {
  Point corner;
  int rows = 0;  // with its border
  int columns = 0;
};

struct Cell {
  wchar_t character = L' ';  // 0 in the right half of a wide character
  Style style = Style::text;
};

// The columns that a text takes on the screen.
int columns_of(std::wstring_view text);

class Canvas {
 public:
  // Cuts the text at the edge of the screen, and returns the column behind it.
  int write(Point at, std::wstring_view text, Style style);
  // Cuts the text to `width` columns, or fills it with blanks.
  void fill(Point at, int width, std::wstring_view text, Style style);
  void centre(int row, std::wstring_view text, Style style);
  void box(const Box& box, std::wstring_view title, Style border, Style inside);
  void restyle(Style style);

  const Cell& at(Point point) const { return cells_[point.row][point.column]; }

  std::optional<Point> cursor;

 private:
  int write(Point at, std::wstring_view text, Style style, int end);
  void put(Point at, Cell cell);

  Cell cells_[screen_rows][screen_columns];
};

}  // namespace qel::dialog
