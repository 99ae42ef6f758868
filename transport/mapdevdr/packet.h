// Words of a parameter packet or request, by offset. The caller has checked the length.
#pragma once

#include <cstring>
#include <span>

#include "qel/fields.h"

namespace qel::map {

inline std::uint16_t word_of(std::span<const std::byte> bytes, std::size_t offset) {
  U16 value;
  std::memcpy(&value, bytes.data() + offset, 2);
  return value;
}
inline std::uint32_t double_word_of(std::span<const std::byte> bytes, std::size_t offset) {
  U32 value;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}
inline void set_word_of(std::span<std::byte> bytes, std::size_t offset, std::uint16_t value) {
  const U16 field(value);
  std::memcpy(bytes.data() + offset, &field, 2);
}

}  // namespace qel::map
