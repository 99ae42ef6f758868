#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "qel/far.h"

namespace qel::far_space {
namespace {

constexpr unsigned window_bits = 16;
constexpr unsigned selector_bits = 15;
constexpr std::uint32_t selector_count = 1U << selector_bits;
constexpr std::uintptr_t window_mask = (1U << window_bits) - 1;

// A hash table whose slot number is the selector. A slot holds its window's last address, so 0 is free.
std::atomic<std::uintptr_t> windows[selector_count];

}  // namespace

std::byte* core_base = nullptr;
std::uint32_t core_size = 0;

std::uint32_t from_private(std::uintptr_t address) noexcept {
  const std::uintptr_t window = address | window_mask;
  // Neighbouring windows get neighbouring slots, which keeps the table's touched pages few.
  const auto start = static_cast<std::uint32_t>((address >> window_bits) ^ (address >> 31) ^ (address >> 40));
  for (std::uint32_t probe = 0; probe < selector_count; ++probe) {
    const std::uint32_t selector = (start + probe) % selector_count;
    if (selector == 0) continue;
    std::uintptr_t found = windows[selector].load(std::memory_order_acquire);
    if (found == 0 && windows[selector].compare_exchange_strong(found, window)) found = window;
    if (found == window) return selector << window_bits | static_cast<std::uint32_t>(address & window_mask);
  }
  std::fputs("QEL: this process has used up its far-pointer selectors\n", stderr);
  std::abort();
}

std::uintptr_t to_private(std::uint32_t value) noexcept {
  const std::uintptr_t window = windows[value >> window_bits].load(std::memory_order_acquire);
  return window == 0 ? 0 : (window & ~window_mask) | (value & window_mask);
}

}  // namespace qel::far_space
