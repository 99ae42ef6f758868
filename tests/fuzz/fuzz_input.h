// Reading a fuzz target's input piece by piece.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "qel/fields.h"

namespace qel::fuzz {

// Takes values from the front of an input; once it is used up, each is zero or empty.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const std::byte*>(data), size) {}

  bool empty() const { return rest_.empty(); }
  std::size_t size() const { return rest_.size(); }

  std::uint8_t byte() {
    const ByteView taken = bytes(1);
    return taken.empty() ? 0 : static_cast<std::uint8_t>(taken.front());
  }
  std::uint16_t word() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
  ByteView bytes(std::size_t count) {
    const ByteView taken = rest_.first(std::min(count, rest_.size()));
    rest_ = rest_.subspan(taken.size());
    return taken;
  }
  std::string_view text(std::size_t count) { return as_text(bytes(count)); }
  ByteView rest() { return bytes(rest_.size()); }

 private:
  ByteView rest_;
};

}  // namespace qel::fuzz
