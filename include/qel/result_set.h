// A result, and a named set of results. The headers that the build generates from the *.messages files
// declare both; this header is the one they include.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qel {

using Result = std::uint16_t;

struct ResultRange {
  Result first;
  Result last;
};

// Declared in a message file as "set NAME: name name FIRST-LAST ...".
template <std::size_t N>
struct ResultSet {
  std::array<ResultRange, N> ranges;

  constexpr bool contains(Result result) const {
    for (const ResultRange& range : ranges) {
      if (result >= range.first && result <= range.last) return true;
    }
    return false;
  }
};

}  // namespace qel
