// The forward cursor over the pages that the driver manages, from which every block of adapter memory is
// taken once and never given back.
#pragma once

#include <optional>

#include "transport/mapdevdr/adapter_memory.h"

namespace qel::map {

// A buffer takes its size and its header, counted in 32 bits so that no size wraps.
inline constexpr std::uint32_t buffer_length(std::uint16_t size) {
  return std::uint32_t{size} + sizeof(BufferHeader);
}

// Pages 8 to 15: twice the control page.
inline constexpr std::uint16_t allocation_limit = 2 * control_page;

struct Allocation {
  std::uint16_t page;
  std::uint16_t offset;

  // The address of a block that ends within its page, moving to the next page when need be.
  std::optional<BufferAddress> take(std::uint32_t length) {
    if (length > window_size) return std::nullopt;
    if (offset + length > window_size) {
      ++page;
      offset = 0;
    }
    if (page >= allocation_limit) return std::nullopt;
    const BufferAddress taken{page, offset};
    if (offset + length == window_size) {
      ++page;
      offset = 0;
    } else {
      offset = static_cast<std::uint16_t>(offset + length);
    }
    return taken;
  }
};

}  // namespace qel::map
