// A column of a list on a panel: 256 lines, and the two index words by which the session scrolls it.
#pragma once

#include "qel/fields.h"

namespace qel::security {

inline constexpr std::size_t list_lines = 256;

template <std::size_t width>
struct Column {
  Text<width* list_lines> characters = "";
  U16 first_line;
  U16 first_column;

  Text<width>& operator[](std::size_t line) {
    return *record_in<Text<width>>(writable_bytes_of(characters).subspan(line * width));
  }
  void scroll_to(std::size_t line) {
    first_line = static_cast<std::uint16_t>(line);
    first_column = 0;
  }
};

}  // namespace qel::security
