/*
 * Registers a window class with the toolkit and draws its windows from a constant table of filled
 * polygons. Registration ties the class name to the window procedure, which hands paint messages
 * to the drawing code and leaves those it does not handle to the default procedure. Painting fills
 * the whole window first and then walks the table, scaling corners given in percent to the
 * window's present size. Later shapes cover earlier ones, so the order of the table is part of the
 * picture. No state is kept between messages.
 */
#include "ui/udefdemo/udefdemo.h"

#include "qel/toolkit.h"

namespace qel {
namespace {

// A corner of a shape, in percent of the window's width and height.
struct Vertex {
  std::int32_t x;
  std::int32_t y;
};

// Filled in its colour, up to five corners; a shape's list ends at an x of -1, the table at a colour of -1.
struct Shape {
  ColourIndex colour;
  // The end marker takes one of the five places, which leaves four for real corners. The drawing
  // loop stops at the marker and has no other bound.
  Vertex corners[5];
};

// Real corners lie between 0 and 100, so -1 cannot be mistaken for one; the y beside it is not
// read.
constexpr std::int32_t end_of_corners = -1;
constexpr ColourIndex end_of_shapes = -1;
constexpr std::uint32_t area_with_boundary = 1;

// Each quarter: a white field, two dark-blue triangles and a red bar, around a red cross.
constexpr Shape flag[] = {
    {colour::white, {{0, 0}, {0, 38}, {43, 38}, {43, 0}, {end_of_corners, 0}}},
    {colour::dark_blue, {{0, 12}, {20, 32}, {0, 32}, {end_of_corners, 0}}},
    {colour::dark_blue, {{13, 0}, {40, 29}, {40, 0}, {end_of_corners, 0}}},
    {colour::red, {{2, 0}, {32, 32}, {39, 32}, {9, 0}, {end_of_corners, 0}}},
    {colour::white, {{57, 62}, {57, 100}, {100, 100}, {100, 62}, {end_of_corners, 0}}},
    {colour::dark_blue, {{100, 88}, {80, 68}, {100, 68}, {end_of_corners, 0}}},
    {colour::dark_blue, {{87, 100}, {60, 71}, {60, 100}, {end_of_corners, 0}}},
    {colour::red, {{98, 100}, {68, 68}, {61, 68}, {91, 100}, {end_of_corners, 0}}},
    {colour::white, {{0, 62}, {43, 62}, {43, 100}, {0, 100}, {end_of_corners, 0}}},
    {colour::dark_blue, {{0, 68}, {20, 68}, {0, 88}, {end_of_corners, 0}}},
    {colour::dark_blue, {{13, 100}, {40, 71}, {40, 100}, {end_of_corners, 0}}},
    {colour::red, {{0, 100}, {0, 94}, {26, 68}, {32, 68}, {end_of_corners, 0}}},
    {colour::white, {{100, 38}, {57, 38}, {57, 0}, {100, 0}, {end_of_corners, 0}}},
    {colour::dark_blue, {{100, 32}, {80, 32}, {100, 12}, {end_of_corners, 0}}},
    {colour::dark_blue, {{87, 0}, {60, 29}, {60, 0}, {end_of_corners, 0}}},
    {colour::red, {{100, 0}, {100, 6}, {74, 32}, {68, 32}, {end_of_corners, 0}}},
    {end_of_shapes, {}},
};

void paint(WindowHandle window) {
  const PresentationSpace space = WinBeginPaint(window, 0, nullptr);
  Rectangle area;
  WinQueryWindowRect(window, &area);
  // The cross is what remains of this fill: the white fields leave x from 43 to 57 and y from 38
  // to 62 uncovered.
  WinFillRect(space, &area, colour::red);
  // The rectangle starts at 0,0, so right and top are the width and height. At a width of 200 the
  // scale is 2 and a corner at 43 percent lands on 86; fractions are cut off.
  const double x_scale = area.right * 0.01;
  const double y_scale = area.top * 0.01;
  const auto scaled = [&](const Vertex& vertex) {
    return Point{static_cast<std::int32_t>(vertex.x * x_scale),
                 static_cast<std::int32_t>(vertex.y * y_scale)};
  };
  for (const Shape* shape = flag; shape->colour != end_of_shapes; ++shape) {
    GpiSetColor(space, shape->colour);
    // The first corner is taken without a test for the marker, so a shape needs at least one. It
    // is kept to close the outline after the last corner.
    const Point first = scaled(shape->corners[0]);
    GpiMove(space, &first);
    GpiBeginArea(space, area_with_boundary);
    for (const Vertex* corner = shape->corners + 1; corner->x != end_of_corners; ++corner) {
      const Point next = scaled(*corner);
      GpiLine(space, &next);
    }
    GpiLine(space, &first);
    GpiEndArea(space);
  }
  WinEndPaint(space);
}

}  // namespace

extern "C" {

std::uint16_t INITUDEF() noexcept {
  PyxRegisterUserClass(toolkit_classes, sample_class, 0, 0, PAINTITW);
  return 0;
}

MessageResult PAINTITW(WindowHandle window, MessageNumber message, MessageParameter first,
                       MessageParameter second) noexcept {
  switch (message) {
    case window_message::create:
      // A result of 0 lets the creation of the window go on.
      return 0;
    case window_message::paint:
      paint(window);
      return 0;
    default:
      return WinDefWindowProc(window, message, first, second);
  }
}

}  // extern "C"

}  // namespace qel
