// `qel_soak [--seed N] [--kills N] [--verbose]`: two nodes carry traffic while processes of theirs are
// killed, and then what was acknowledged is looked for. Prints one `name value` line for each figure, and
// exits with 1 when one is not as it must be. The same seed gives the same plan of kills.
#include <charconv>
#include <cstdio>
#include <random>
#include <string_view>

#include "tests/soak/soak.h"

namespace {

template <class Number>
bool read_number(std::string_view text, Number& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

// What the servers may hold at the moment of the figure, whatever the traffic has been: a leak grows
// with the traffic and soon passes it.
constexpr long long leak_allowance = 4096;

int main(int argc, char** argv) {
  qel::soak::Options options{.seed = std::random_device()() % 1'000'000};
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    const bool has_value = index + 1 < argc;
    if (argument == "--seed" && has_value && read_number(argv[index + 1], options.seed)) {
      ++index;
    } else if (argument == "--kills" && has_value && read_number(argv[index + 1], options.kills)) {
      ++index;
    } else if (argument == "--verbose") {
      options.verbose = true;
    } else {
      std::fprintf(stderr, "usage: qel_soak [--seed N] [--kills N] [--verbose]\n");
      return 2;
    }
  }
  std::printf("seed %llu\n", static_cast<unsigned long long>(options.seed));
  std::fflush(stdout);
  try {
    const qel::soak::Figures figures = qel::soak::run_soak(options);
    std::printf("kills %d\nlost %zu\ncorrupt %zu\nhung %zu\nleaked_bytes %lld\n", figures.kills, figures.lost,
                figures.corrupt, figures.hung, static_cast<long long>(figures.leaked_bytes));
    std::printf("peak_core_bytes %lld\n", static_cast<long long>(figures.peak_core_bytes));
    std::printf("operations %llu\nqueues_verified %d\nstored %zu\nstored_bound %zu\ndisk_bytes %llu\n",
                static_cast<unsigned long long>(figures.operations), figures.queues_verified ? 1 : 0,
                figures.stored, figures.stored_bound, static_cast<unsigned long long>(figures.disk_bytes));
    std::printf("seconds %.0f\n", figures.seconds);
    const bool sound = figures.lost == 0 && figures.corrupt == 0 && figures.hung == 0 &&
                       figures.queues_verified && figures.leaked_bytes <= leak_allowance &&
                       figures.stored <= figures.stored_bound && !figures.sanitizers_reported;
    return sound ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qel_soak: %s\n", error.what());
    return 1;
  }
}
