// The parameter file: the adapters that the driver is to serve, with their buffer pools, and the check of a
// set of pools that a client gives at run time too.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "transport/mapdevdr/client/map_driver.h"

namespace qel::map {

inline constexpr std::size_t most_adapters = 16;

// Five pairs {count, size} for pools d1, d2, t1, t2 and t3; 0xFFFF stands for the default.
enum class Pool : std::uint8_t { d1, d2, t1, t2, t3 };
inline constexpr std::size_t pool_count = 5;
struct PoolSize {
  std::uint16_t count;
  std::uint16_t size;
  bool operator==(const PoolSize&) const = default;
};
using ParameterSet = std::array<PoolSize, pool_count>;
inline constexpr std::uint16_t default_marker = 0xFFFF;

struct PoolLimits {
  PoolSize defaults;
  std::uint16_t least_count, most_count;
  std::uint16_t least_size, most_size;
};
inline constexpr std::array<PoolLimits, pool_count> pool_limits{{
    {{24, 256}, 1, 64, 200, 512},
    {{20, 1008}, 0, 64, 16, 65535},
    {{24, 256}, 1, 64, 200, 512},
    {{4, 1008}, 0, 64, 16, 65535},
    {{20, 1008}, 0, 64, 16, 65535},
}};
ParameterSet default_parameters();

// The first block that the pools may take: after the control area and the three ring descriptors.
inline constexpr std::uint16_t first_pool_offset = 978;

// Completes the set in place (defaults for 0xFFFF, even sizes) and checks it: done, count_out_of_range,
// size_out_of_range or exceeds_memory.
Status check_parameters(ParameterSet& set);

// An adapter that a section of the file describes.
struct AdapterSection {
  std::uint16_t table_index;
  std::uint16_t card;
  std::uint32_t window_address;
  ParameterSet pending;
};

// What the reading tells the operator: a message of the driver's file, with its one insert.
using Tell = std::function<void(std::uint16_t message, std::uint16_t insert)>;

// Reads the bytes of the file.
std::vector<AdapterSection> read_parameters(std::string_view file, const Tell& tell);

}  // namespace qel::map
