// The soak: two nodes on loopback carry the clients' traffic while processes of theirs are killed at random.
//
// The plan of kills follows from the seed: which node, what kind of process, and the pause before each.
// Which process of a kind is hit, and what the traffic has done by then, depend on timing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qel::soak {

struct Options {
  std::uint64_t seed = 0;
  int kills = 1000;
  bool verbose = false;  // tells each kill
};

struct Figures {
  int kills = 0;
  std::size_t lost = 0, corrupt = 0, hung = 0;
  std::int64_t leaked_bytes = 0;
  std::int64_t peak_core_bytes = 0;  // the most core memory in use on the second node, as sampled
  std::uint64_t operations = 0;      // acknowledged
  std::uintmax_t disk_bytes = 0;     // the nodes' files at the end
  std::size_t stored = 0;            // elements and records that the nodes hold at the end
  std::size_t stored_bound = 0;      // what they may hold at most
  bool queues_verified = false;
  bool sanitizers_reported = false;  // in the programs of a node
  double seconds = 0;
};

// Throws when the nodes cannot even be set up.
Figures run_soak(const Options& options);

}  // namespace qel::soak
