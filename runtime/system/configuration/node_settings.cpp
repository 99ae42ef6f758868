/*
 * Turns a node's settings file into one flat list of section, key and value, plus the size of its
 * memory in bytes. Scalar fields come first, then the sections, whose keys are checked and copied
 * one by one. The table throws on a bad value, so a caller gets complete settings or none.
 * Relative paths are resolved against the node's directory, while network values stay as written.
 */
#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>

#include "platform/core/spin_setting.h"
#include "runtime/system/configuration/configuration.h"
#include "runtime/system/configuration/toml_table.h"

namespace qel::system {
namespace {

// The upper bound keeps the byte count below 2^31: 2047 shifted left by 20 is 2,146,435,072.
constexpr std::int64_t least_memory_mib = 2, default_memory_mib = 32, most_memory_mib = 2047;
constexpr unsigned mib_shift = 20;

constexpr long least_port = 1, most_port = 65535;
constexpr long least_decnet_address = 1, most_decnet_address = 1023;

// "PORT" on the loopback address, or "HOST:PORT"; an IPv6 host stands in brackets.
bool is_address(const std::string& value) {
  // The last colon counts, because an IPv6 host has colons of its own: "[::1]:992" gives the port
  // "992".
  const std::size_t colon = value.rfind(':');
  const std::string port = colon == std::string::npos ? value : value.substr(colon + 1);
  // Five digits at most keep std::stol from overflowing, and testing them first keeps it from
  // throwing on text that is no number.
  const bool digits = !port.empty() && port.size() <= 5 &&
                      std::ranges::all_of(port, [](unsigned char c) { return std::isdigit(c) != 0; });
  return digits && std::stol(port) >= least_port && std::stol(port) <= most_port;
}

// "ADDRESS PORT" or "ADDRESS HOST:PORT", the node's DECnet address from 1 to 1023 first.
bool is_decnet_entry(const std::string& value) {
  const std::size_t space = value.find(' ');
  // The space may stand at position 4 at the latest, which leaves room for four digits such as
  // "1023".
  if (space == std::string::npos || space == 0 || space > 4) return false;
  const std::string address = value.substr(0, space);
  if (!std::ranges::all_of(address, [](unsigned char c) { return std::isdigit(c) != 0; })) return false;
  const long number = std::stol(address);
  // Several spaces may separate the two parts; npos means that nothing follows the address.
  const std::size_t place = value.find_first_not_of(' ', space);
  return number >= least_decnet_address && number <= most_decnet_address && place != std::string::npos &&
         is_address(value.substr(place));
}

// Either case is accepted, and C is refused in both, because read_node_settings sets that drive
// itself.
bool is_drive_letter(std::string_view key) {
  return key.size() == 1 && std::isalpha(static_cast<unsigned char>(key[0])) && std::toupper(key[0]) != 'C';
}

}  // namespace

NodeSettings read_node_settings(const std::string& node_directory) {
  const std::filesystem::path directory = std::filesystem::absolute(node_directory);
  const Table file = Table::read(directory / settings_file);
  NodeSettings node{static_cast<std::size_t>(
                        file.number("memory_mib", least_memory_mib, most_memory_mib, default_memory_mib))
                    << mib_shift};
  const auto add = [&node](std::string_view section, std::string key, std::string value) {
    node.settings.push_back({std::string(section), std::move(key), std::move(value)});
  };

  add(platform::section::drives, "C", directory / data_folder);
  add(platform::section::waits, std::string(platform::spin_key),
      std::to_string(file.number(platform::spin_key, 0, platform::longest_spin_microseconds,
                                 platform::default_spin_microseconds)));
  // Joining keeps an absolute path as it is: "/opt/x" stays "/opt/x", while "bin" lands below the
  // node's directory.
  for (const std::string& path : file.texts("program_directories"))
    add(platform::section::programs, path, directory / path);
  for (const std::string_view section :
       {platform::section::drives, platform::section::devices, platform::section::addresses,
        platform::section::mms, platform::section::decnet}) {
    for (const Table* table : file.tables(section)) {
      for (const std::string& key : table->keys()) {
        if (section == platform::section::drives && !is_drive_letter(key))
          table->fail(key, "is not a drive letter other than C");
        const std::string value = table->text(key, PATH_MAX);
        const bool network = section == platform::section::addresses || section == platform::section::mms;
        if (network && !is_address(value))
          table->fail(key, "must be \"PORT\" or \"HOST:PORT\", with a port from 1 to 65535");
        if (section == platform::section::decnet && !is_decnet_entry(value))
          table->fail(key,
                      "must be \"ADDRESS PORT\" or \"ADDRESS HOST:PORT\", with an address from 1 to 1023");
        // Addresses, mms and decnet entries are no paths, so only drives and devices are joined to
        // the directory.
        const bool kept = network || section == platform::section::decnet;
        add(section, key, kept ? value : (directory / value).string());
      }
    }
  }
  // This has to follow the last read, since a field counts as known only once it has been asked
  // for.
  file.refuse_unknown();
  return node;
}

}  // namespace qel::system
