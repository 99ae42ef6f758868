// MAPDEVDR, the driver of the MAP adapters, as a process of its own that serves the device "MAPDRVR".
//
//   mapdevdr [--cards CARD[:LEVEL],...] [--hold MS] [PARAMETER-FILE]
//
// The parameter file is the configuration line's: without one, MAPDEVDR.PRM in the driver's directory.
// The simulated adapters answer at the cards given, by default those of the parameter file, each reporting
// the interrupt level of its index (default 4, level 10); --hold sets how long each message stays.
// When the driver does not stay it has shown its messages and ends with 1. SIGTERM or SIGINT deinstall it
// once no process has it open.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "transport/mapdevdr/console.h"
#include "transport/mapdevdr/server.h"

namespace {

using namespace qel::map;

int stop_pipe[2] = {-1, -1};

void on_stop(int) {
  const char byte = 0;
  [[maybe_unused]] const ssize_t ignored = write(stop_pipe[1], &byte, 1);
}

std::optional<std::string> file_bytes(const std::string& path) {
  std::ifstream input(path, std::ios::binary);
  if (!input) return std::nullopt;
  std::ostringstream bytes;
  bytes << input.rdbuf();
  if (input.bad()) return std::nullopt;
  return bytes.str();
}

std::optional<unsigned> number(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::vector<Bus::Card>> cards_of(std::string_view list) {
  std::vector<Bus::Card> cards;
  while (!list.empty()) {
    const std::string_view item = list.substr(0, list.find(','));
    list.remove_prefix(std::min(list.size(), item.size() + 1));
    const std::size_t colon = item.find(':');
    const auto card = number(item.substr(0, colon));
    const auto level =
        colon == std::string_view::npos ? std::optional<unsigned>(4) : number(item.substr(colon + 1));
    if (!card || *card >= most_adapters || !level || *level >= interrupt_levels.size()) return std::nullopt;
    cards.push_back({static_cast<std::uint16_t>(*card), static_cast<std::uint8_t>(*level)});
  }
  return cards;
}

int usage() {
  std::fputs("usage: mapdevdr [--cards CARD[:LEVEL],...] [--hold MS] [PARAMETER-FILE]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::vector<Bus::Card>> cards;
  std::optional<std::chrono::milliseconds> hold;
  std::string file;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (argument == "--cards" && index + 1 < argc) {
      if (!(cards = cards_of(argv[++index]))) return usage();
    } else if (argument == "--hold" && index + 1 < argc) {
      const auto milliseconds = number(argv[++index]);
      if (!milliseconds) return usage();
      hold = std::chrono::milliseconds(*milliseconds);
    } else if (!argument.starts_with("-") && file.empty()) {
      file = argument;
    } else {
      return usage();
    }
  }
  if (file.empty()) {
    // The driver's own directory, wherever it was started from.
    std::error_code unknown;
    std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe", unknown);
    if (unknown) own = argv[0];
    file = own.has_parent_path() ? (own.parent_path() / "MAPDEVDR.PRM").string() : "MAPDEVDR.PRM";
  }
  const std::optional<std::string> parameters = file_bytes(file);
  if (!cards) {
    cards.emplace();
    if (parameters) {
      for (const AdapterSection& section : read_parameters(*parameters, [](std::uint16_t, std::uint16_t) {}))
        cards->push_back({section.card});
    }
  }

  Console console(
      stdout, [hold](std::chrono::milliseconds asked) { std::this_thread::sleep_for(hold.value_or(asked)); });
  Bus bus(*cards);
  Driver driver(bus);
  if (!driver.initialise(parameters,
                         [&](std::uint16_t message, std::uint16_t insert) { console.show(message, insert); }))
    return 1;
  if (pipe2(stop_pipe, O_CLOEXEC) != 0) return 1;
  struct sigaction action {};
  action.sa_handler = on_stop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  if (!serve(driver, driver_socket_path(), stop_pipe[0])) {
    std::fprintf(
        stderr,
        "mapdevdr: cannot serve at %s: another driver serves there, or the directory is not this user's "
        "alone\n",
        driver_socket_path().c_str());
    return 1;
  }
  return 0;
}
