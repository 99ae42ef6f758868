// `make_nls_tables DIRECTORY` writes the translation tables that QELNLS.CFG can name, as iconv has them.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "core/qelnls/conversion_tables.h"
#include "platform/national/national.h"

namespace {

using namespace qel::nls;
using qel::platform::character_set_of;
using qel::platform::Converter;

constexpr int byte_values = 256;

constexpr std::uint8_t pc_substitute = 0x1A, host_substitute = 0x3F;

bool is_shift(int byte) { return byte == shift_out || byte == shift_in; }

// PC to host, then host to PC, as iconv has them wherever it gives one byte for another. A PC byte that iconv
// takes to nothing or only to the substitute is paired off with the first free host byte that iconv has no
// character for, so that no text loses anything on its way there and back. Every other host byte, among
// them those that the PC code page has only as a double-byte character, becomes the substitute: a lead byte
// would take the byte after it along.
std::string ae_tables(std::uint16_t pc, std::uint16_t host) {
  const Converter to_host(character_set_of(pc), character_set_of(host));
  const Converter to_pc(character_set_of(host), character_set_of(pc));
  if (!to_host("A")) throw std::runtime_error("iconv lacks code page " + std::to_string(host));
  const auto ranges = qel::platform::lead_byte_ranges(pc);
  const auto is_lead = [&](int byte) {
    return std::ranges::any_of(ranges,
                               [&](const auto& range) { return byte >= range.first && byte <= range.last; });
  };
  // -1 where iconv gives no byte, several, or the substitute for another.
  const auto one_byte = [](const Converter& convert, int byte, int own_substitute, int substitute) {
    const auto converted = convert(std::string(1, static_cast<char>(byte)));
    if (!converted || converted->size() != 1) return -1;
    const int result = static_cast<std::uint8_t>(converted->front());
    return result == substitute && byte != own_substitute ? -1 : result;
  };

  std::vector<int> pc_to_host(byte_values, -1), host_to_pc(byte_values, -1);
  for (int byte = 0; byte < byte_values; ++byte) {
    const int converted = one_byte(to_pc, byte, host_substitute, pc_substitute);
    if (converted >= 0 && !is_lead(converted)) host_to_pc[byte] = converted;
  }
  const auto join = [&](int pc_byte, int host_byte) {
    if (host_to_pc[host_byte] >= 0 && host_to_pc[host_byte] != pc_byte)
      throw std::runtime_error("iconv does not translate back what it translates");
    pc_to_host[pc_byte] = host_byte;
    host_to_pc[host_byte] = pc_byte;
  };
  std::vector<int> left;
  for (int byte = 0; byte < byte_values; ++byte) {
    if (is_lead(byte)) continue;
    // Host text shifts with them, so that they can stand for nothing else.
    if (!ranges.empty() && is_shift(byte)) {
      join(byte, byte);
      continue;
    }
    const int converted = one_byte(to_host, byte, pc_substitute, host_substitute);
    if (converted >= 0) {
      join(byte, converted);
    } else {
      left.push_back(byte);
    }
  }
  // Not even as a double-byte character.
  const auto has_no_character = [&](int host_byte) {
    const auto converted = to_pc(std::string(1, static_cast<char>(host_byte)));
    return host_to_pc[host_byte] < 0 && (!converted || converted->empty());
  };
  const auto free_host_byte = [&] {
    for (int byte = 0; byte < byte_values; ++byte) {
      if (has_no_character(byte)) return byte;
    }
    throw std::runtime_error("code page " + std::to_string(host) + " has too few bytes without a character");
  };
  for (const int byte : left) join(byte, free_host_byte());
  std::ranges::replace(host_to_pc, -1, int{pc_substitute});
  std::ranges::replace(pc_to_host, -1, int{host_substitute});
  std::string tables(pc_to_host.begin(), pc_to_host.end());
  return tables.append(host_to_pc.begin(), host_to_pc.end());
}

std::string pair_of(int code) { return {static_cast<char>(code >> 8), static_cast<char>(code)}; }

std::string japanese_table(std::uint16_t pc, std::uint16_t host) {
  constexpr int first_second_byte = 0x40, last_host_lead = 0x7F;
  std::string table(japanese_host_table_start, host_blank);
  table.resize(japanese_table_size, ' ');
  const Converter to_host(character_set_of(pc), character_set_of(host));
  const Converter to_pc(character_set_of(host), character_set_of(pc));
  const auto ranges = qel::platform::lead_byte_ranges(pc);
  for (int code = first_host_code; code <= UINT16_MAX; ++code) {
    const int lead = code >> 8;
    if (code % byte_values < first_second_byte) continue;
    for (std::size_t range = 0; range < ranges.size(); ++range) {
      if (lead < ranges[range].first || lead > ranges[range].last) continue;
      const auto shifted = to_host(pair_of(code));
      const auto offset =
          pc_offset(code, ranges[range].first, range == 0 ? first_range_bias : second_range_bias);
      if (shifted && shifted->front() == shift_out) table.replace(offset, 2, shifted->substr(1, 2));
    }
    const auto own = lead <= last_host_lead ? to_pc(shift_out + pair_of(code) + shift_in) : std::nullopt;
    if (own && own->size() == 2) table.replace(japanese_host_table_start + host_offset(code), 2, *own);
  }
  return table;
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 2) return 2;
  const std::filesystem::path directory = argv[1];
  std::filesystem::create_directories(directory);
  std::ofstream(directory / "ae437037.tbl") << ae_tables(437, 37);
  std::ofstream(directory / "ae932930.tbl") << ae_tables(932, 930);
  std::ofstream(directory / "db932930.tbl") << japanese_table(932, 930);
} catch (const std::exception& failure) {
  std::cerr << failure.what() << '\n';
  return 1;
}
