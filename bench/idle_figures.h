// What a default node costs its machine: the time of `qel start`, and then, while it idles, the
// proportional memory and the processor time of all its processes.
#pragma once

#include <optional>

namespace qel::bench {

struct IdleFigures {
  double start_ms = 0;
  double pss_mib = 0;
  double cpu_percent = 0;  // of one core
};

// Makes a fresh default node, measures it and removes it again. `spin` replaces the default spin of its
// waiters, in microseconds.
IdleFigures measure_idle_node(std::optional<int> spin = std::nullopt);

}  // namespace qel::bench
