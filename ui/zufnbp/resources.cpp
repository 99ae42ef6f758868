// The pictures that the notebook library carries: the page buttons' bitmaps 13 to 16 and the pointers 1
// to 8 of the scroll arrows and the spiral rings. They are drawn here once, as rows of colour letters.
#include <array>
#include <string>
#include <vector>

#include "ui/zufnbp/notebook.h"

namespace qel::notebook {
namespace {

constexpr char white = 'a';
constexpr char black = 'b';
constexpr char dark_grey = 'j';
constexpr char pale_grey = 'r';
constexpr char blank = ' ';

using Picture = std::vector<std::string>;

Picture empty(int width, int height, char fill) { return Picture(height, std::string(width, fill)); }

// A page button of 15 x 15: raised or pressed, its arrow pointing right or left.
Picture page_button(bool right, bool pressed) {
  constexpr int size = 15;
  Picture picture = empty(size, size, pale_grey);
  for (int index = 0; index < size; ++index) {
    const char light = pressed ? dark_grey : white;
    const char dark = pressed ? white : dark_grey;
    picture[0][index] = light;
    picture[index][0] = light;
    picture[size - 1][index] = dark;
    picture[index][size - 1] = dark;
  }
  const int shift = pressed ? 1 : 0;
  for (int row = 0; row < 7; ++row) {
    const int reach = row <= 3 ? row : 6 - row;
    for (int column = 0; column <= reach; ++column) {
      const int x = right ? 5 + column : 9 - column;
      picture[4 + row + shift][x + shift] = black;
    }
  }
  return picture;
}

// A double arrow in the bottom left of a pointer, 10 by 14 sixty-fourths of it (14 by 10 lying down).
Picture double_arrow(int size, char direction) {
  Picture picture = empty(size, size, blank);
  const bool lying = direction == 'l' || direction == 'r';
  const int across = size * (lying ? 10 : 10) / 64;
  const int along = size * 14 / 64;
  // Two chevrons one after the other along the arrow's direction.
  for (int step = 0; step < along; ++step) {
    const int in_chevron = step % (along / 2 == 0 ? 1 : along / 2);
    for (int side = 0; side < across; ++side) {
      const int middle = across / 2;
      const int distance = side > middle ? side - middle : middle - side;
      if (distance != in_chevron && distance != in_chevron - 1) continue;
      int x = 0;
      int y = 0;
      switch (direction) {
        // Each chevron's point comes first at step 0, so a downward arrow is walked from the bottom.
        case 'd':
          x = side;
          y = size - 1 - step;
          break;
        case 'u':
          x = side;
          y = size - along + step;
          break;
        case 'r':
          x = along - 1 - step;
          y = size - across + side;
          break;
        default:
          x = step;
          y = size - across + side;
          break;
      }
      picture[y][x] = black;
    }
  }
  return picture;
}

// A ring of the spiral binding in the bottom left of a pointer: across the binding, 16 long.
Picture ring(int size, bool upright) {
  Picture picture = empty(size, size, blank);
  constexpr int length = 16;
  constexpr int thickness = 6;
  for (int along = 0; along < length; ++along) {
    for (int across = 0; across < thickness; ++across) {
      const bool edge = along == 0 || along == length - 1 || across == 0 || across == thickness - 1;
      if (!edge) continue;
      const int x = upright ? across : along;
      const int y = size - 1 - (upright ? along : across);
      picture[y][x] = dark_grey;
    }
  }
  return picture;
}

struct Table {
  std::vector<Picture> pictures;
  std::vector<std::vector<const char*>> rows;
  std::vector<ModuleResource> resources;

  Table() {
    constexpr int pointer_size = 32;
    const std::array<std::pair<std::uint16_t, Picture>, 8> pointers{{
        {1, double_arrow(pointer_size, 'd')},
        {2, double_arrow(pointer_size, 'l')},
        {3, double_arrow(pointer_size, 'r')},
        {4, double_arrow(pointer_size, 'u')},
        {5, ring(pointer_size, true)},
        {6, ring(pointer_size, true)},
        {7, ring(pointer_size, false)},
        {8, ring(pointer_size, false)},
    }};
    const std::array<std::pair<std::uint16_t, Picture>, 4> bitmaps{{
        {13, page_button(true, false)},
        {14, page_button(true, true)},
        {15, page_button(false, false)},
        {16, page_button(false, true)},
    }};
    for (const auto& [id, picture] : pointers) add(resource_kind::pointer, id, picture);
    for (const auto& [id, picture] : bitmaps) add(resource_kind::bitmap, id, picture);
    for (std::size_t index = 0; index < pictures.size(); ++index) {
      rows.emplace_back();
      for (const std::string& row : pictures[index]) rows.back().push_back(row.c_str());
      resources[index].rows = rows.back().data();
    }
    resources.push_back(ModuleResource{resource_kind::end, 0, 0, 0, nullptr});
  }

  void add(std::uint16_t kind, std::uint16_t id, const Picture& picture) {
    pictures.push_back(picture);
    resources.push_back(ModuleResource{kind, id, static_cast<std::int32_t>(picture.front().size()),
                                       static_cast<std::int32_t>(picture.size()), nullptr});
  }
};

}  // namespace
}  // namespace qel::notebook

extern "C" const qel::ModuleResource* MODULE_RESOURCES() noexcept {
  static const qel::notebook::Table table;
  return table.resources.data();
}
