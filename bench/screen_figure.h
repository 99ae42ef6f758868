// An operator's wait at a real pseudo-terminal: from a key to the screen that the record utility has had
// repainted.
#pragma once

#include <vector>

#include "bench/bench_node.h"

namespace qel::bench {

// Milliseconds, one figure for each try. The node must be running.
std::vector<double> time_screen(const BenchNode& node, int tries);

}  // namespace qel::bench
