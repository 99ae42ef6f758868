// Where a double-byte character lies in the conversion tables, which hold two bytes for each.
#pragma once

#include <cstdint>

namespace qel::nls {

inline constexpr std::uint16_t japan = 81, korea = 82, china = 86, taiwan = 88;

// Japan has both directions in its one table.
inline constexpr std::size_t japanese_host_table_start = 23040;
inline constexpr std::size_t japanese_table_size = 47616;

// The host codes that the tables hold run from the first to the last of the country's range.
inline constexpr std::uint16_t first_host_code = 0x4040;
inline constexpr std::uint16_t last_host_code_short_range = 0x7FFE;  // Japan and China
inline constexpr std::uint16_t last_host_code_long_range = 0xDDFE;   // Korea and Taiwan
inline constexpr char shift_out = 0x0E, shift_in = 0x0F;
inline constexpr char host_blank = 0x40;

// The tables number 192 characters to a lead byte, from the second byte 0x40 on.
inline constexpr int first_range_bias = 507, second_range_bias = 220, host_bias = 193;

constexpr std::uint16_t pc_offset(std::uint16_t code, int range_start, int bias) {
  return static_cast<std::uint16_t>((code + (range_start - (code >> 8) + bias) * 64) * 2);
}

constexpr std::uint16_t host_offset(std::uint16_t code) {
  return static_cast<std::uint16_t>((code - ((code >> 8) + host_bias) * 64) * 2);
}

}  // namespace qel::nls
