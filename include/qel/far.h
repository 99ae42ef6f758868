// Far pointers: the four-byte pointer fields of records.
//
// With the top bit set the value is an offset in core memory and holds in every process of the node.
// With it clear the value is a selector for a 64 KiB window of this process's address space and the low
// 16 bits of the address; such a private pointer may be followed only in the process that made it.
// Convert first, then do arithmetic.
#pragma once

#include "qel/fields.h"

namespace qel {
namespace far_space {

inline constexpr std::uint32_t core_bit = 0x8000'0000;
// Never a valid pointer; it marks a detached record.
inline constexpr std::uint32_t detached = 0xFFFF'FFFF;

// Core memory as this process maps it; the size is 0 until it has joined its node.
extern std::byte* core_base;
extern std::uint32_t core_size;

std::uint32_t from_private(std::uintptr_t address) noexcept;
std::uintptr_t to_private(std::uint32_t value) noexcept;

inline std::uint32_t encode(std::uintptr_t address) noexcept {
  if (address == 0) return 0;
  const std::uintptr_t offset = address - reinterpret_cast<std::uintptr_t>(core_base);
  return offset < core_size ? core_bit | static_cast<std::uint32_t>(offset) : from_private(address);
}

inline std::uintptr_t decode(std::uint32_t value) noexcept {
  if ((value & core_bit) == 0) return value == 0 ? 0 : to_private(value);
  const std::uint32_t offset = value & ~core_bit;
  return offset < core_size ? reinterpret_cast<std::uintptr_t>(core_base) + offset : 0;
}

}  // namespace far_space

// True when `length` bytes from `address` lie in core memory.
inline bool in_core_memory(const void* address, std::size_t length = 1) noexcept {
  const std::uintptr_t offset =
      reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(far_space::core_base);
  return offset < far_space::core_size && length <= far_space::core_size - offset;
}

template <class T>
class Far {
 public:
  constexpr Far() = default;
  Far(T* pointer) : value_(far_space::encode(reinterpret_cast<std::uintptr_t>(pointer))) {}

  static constexpr Far from_value(std::uint32_t value) {
    Far pointer;
    pointer.value_ = value;
    return pointer;
  }
  constexpr std::uint32_t value() const { return value_; }

  // Null also for a value that leads nowhere.
  T* get() const { return reinterpret_cast<T*>(far_space::decode(value_)); }
  // For a pointer that came in a message: null unless it leads into core memory.
  T* shared() const { return (value() & far_space::core_bit) != 0 ? get() : nullptr; }

  operator T*() const { return get(); }
  T* operator->() const { return get(); }

 private:
  U32 value_;
};

QEL_ASSERT_SIZE(Far<void>, 4);

}  // namespace qel
