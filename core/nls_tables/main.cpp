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

// PC to host, then host to PC. Bytes without a counterpart are paired off, so that no text loses anything
// on its way there and back.
std::string ae_tables(std::uint16_t pc, std::uint16_t host) {
  const Converter to_host(character_set_of(pc), character_set_of(host));
  if (!to_host("A")) throw std::runtime_error("iconv lacks code page " + std::to_string(host));
  std::vector<int> pc_to_host(byte_values, -1), host_to_pc(byte_values, -1);
  const auto join = [&](int pc_byte, int host_byte) {
    if (host_to_pc[host_byte] >= 0) return;
    pc_to_host[pc_byte] = host_byte;
    host_to_pc[host_byte] = pc_byte;
  };
  for (int byte = 0; byte < byte_values; ++byte) {
    const auto converted = to_host(std::string(1, static_cast<char>(byte)));
    if (converted && converted->size() == 1) join(byte, static_cast<std::uint8_t>(converted->front()));
  }
  for (int byte = 0; byte < byte_values; ++byte) {
    if (pc_to_host[byte] < 0) join(byte, std::ranges::find(host_to_pc, -1) - host_to_pc.begin());
  }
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
