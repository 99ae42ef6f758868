// Durable keyed queues of 256-byte elements, through the queue calls.
#pragma once

#include "bench/bench_node.h"

namespace qel::bench {

// The queues that the figures below use; define them before the node starts.
std::string queue_definitions();

struct AddTimes {
  double bare_sync = 0;  // microseconds for a bare write and fdatasync
  double add = 0;        // for a QEL_TQ_ADD
};
// One figure pair for each run.
std::vector<AddTimes> time_adds(const BenchNode& node, int runs, int adds_per_run);

// Fills the queues that time_reads() reads.
void fill_read_queues(const BenchNode& node);

struct ReadTimes {
  double among_few = 0;   // microseconds for a keyed read among 1,000 elements
  double among_many = 0;  // among 100,000
};
std::vector<ReadTimes> time_reads(const BenchNode& node, int runs, int reads_per_run);

}  // namespace qel::bench
