// Numbers as texts of a least width.
#pragma once

#include <cstdio>
#include <string>

namespace qel::logging {

// `format` takes a width and an unsigned number.
inline std::string formatted(const char* format, std::size_t width, unsigned number) {
  char text[sizeof "4294967295"];
  std::snprintf(text, sizeof text, format, static_cast<int>(width), number);
  return text;
}

inline std::string decimal(unsigned number, std::size_t width) { return formatted("%0*u", width, number); }
inline std::string hexadecimal(unsigned number, std::size_t width) {
  return formatted("%0*X", width, number);
}

}  // namespace qel::logging
