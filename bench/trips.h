// Round trips of 256 bytes between two processes, in microseconds each: through the core, and through the
// bare mechanisms that the core's own trips are compared with.
#pragma once

#include <vector>

#include "bench/bench_node.h"

namespace qel::bench {

inline constexpr std::size_t payload = 256;

// Shared memory and a futex.
double futex_trip(int trips);
// A TCP connection on loopback.
double tcp_trip(int trips);
// A REQ/REP pair of ZeroMQ, the peer that the core's trips are measured against.
enum class ZeroMqTransport { ipc, tcp };
double zeromq_trip(ZeroMqTransport transport, int trips);
// QEL_SNDREC, answered by QEL_REPLY, for `pairs` clients on `client_node` with a server each on
// `server_node`, all at once. One figure for each client.
std::vector<double> qel_trips(const BenchNode& server_node, const BenchNode& client_node, int pairs,
                              int trips);

}  // namespace qel::bench
