// `qelbench [GROUP...]` measures the figures of `make bench` on real nodes in temporary directories, and
// prints one `name value` line for each: the median of several runs, where each run measures its baseline
// too. How a figure came about goes to the standard error.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>

#include "bench/idle_figures.h"
#include "bench/measure.h"
#include "bench/queue_figures.h"
#include "bench/screen_figure.h"
#include "bench/trips.h"

namespace qel::bench {
namespace {

constexpr int runs = 5;
constexpr int local_trips = 5'000;
constexpr int remote_trips = 2'000;
constexpr int adds_per_run = 200;
constexpr int reads_per_run = 2'000;
constexpr int screen_tries = 10;

void print(const char* name, double value) {
  std::printf("%s %.2f\n", name, value);
  std::fflush(stdout);
}

template <class... Figures>
void explain(const char* format, Figures... figures) {
  std::fprintf(stderr, format, figures...);
  std::fputc('\n', stderr);
}

// Two ports that nobody listens on; both probes stay bound until the second has its port.
std::array<int, 2> free_ports() {
  std::array<int, 2> probes{}, ports{};
  for (std::size_t at = 0; at < probes.size(); ++at) {
    probes[at] = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    socklen_t length = sizeof address;
    if (bind(probes[at], reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(probes[at], reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      fail("no free port on loopback");
    }
    ports[at] = ntohs(address.sin_port);
  }
  for (const int probe : probes) close(probe);
  return ports;
}

// As docs/network.md joins two nodes.
void join_network(BenchNode& own, const BenchNode& partner, const std::string& addresses) {
  own.set_addresses(addresses);
  own.define("[[adapter]]\nname = 'LAN0'\n\n[[local_name]]\nname = '" + own.name() +
             ".LAN0'\nadapter = 'LAN0'\n\n[[partner]]\nname = '" + partner.name() +
             ".LAN0'\nadapter = 'LAN0'\n");
}

void idle_figures() {
  std::vector<double> starts, memory, processor;
  for (int run = 0; run < runs; ++run) {
    const IdleFigures figures = measure_idle_node();
    explain("idle node: started in %.0f ms, %.1f MiB, %.2f %% of a core", figures.start_ms, figures.pss_mib,
            figures.cpu_percent);
    starts.push_back(figures.start_ms);
    memory.push_back(figures.pss_mib);
    processor.push_back(figures.cpu_percent);
  }
  print("node_start_ms", median(starts));
  print("idle_pss_mib", median(memory));
  print("idle_cpu_percent", median(processor));
}

void local_figures(const BenchNode& first) {
  std::vector<double> local, pairs;
  for (int run = 0; run < runs; ++run) {
    const double futex = futex_trip(local_trips);
    const double one = qel_trips(first, first, 1, local_trips).at(0);
    const double four = mean(qel_trips(first, first, 4, local_trips));
    explain("local trip: %.1f us, futex %.1f us; four pairs at once %.1f us", one, futex, four);
    local.push_back(one / futex);
    pairs.push_back(four / one);
  }
  print("local_trip_ratio", median(local));
  print("pairs_slowdown", median(pairs));
}

void remote_figures(const BenchNode& first, const BenchNode& second) {
  std::vector<double> remote;
  for (int run = 0; run < runs; ++run) {
    const double tcp = tcp_trip(remote_trips);
    const double trip = qel_trips(second, first, 1, remote_trips).at(0);
    explain("remote trip: %.1f us, TCP %.1f us", trip, tcp);
    remote.push_back(trip / tcp);
  }
  print("remote_trip_ratio", median(remote));
}

void queue_figures(const BenchNode& node) {
  std::vector<double> adds, reads;
  for (const AddTimes& times : time_adds(node, runs, adds_per_run)) {
    explain("keyed add: %.0f us, bare write and fdatasync %.0f us", times.add, times.bare_sync);
    adds.push_back(times.add / times.bare_sync);
  }
  print("queue_add_ratio", median(adds));
  const Clock::time_point begun = Clock::now();
  fill_read_queues(node);
  explain("queues of 1,000 and 100,000 elements filled in %.0f s", microseconds_since(begun) / 1e6);
  for (const ReadTimes& times : time_reads(node, runs, reads_per_run)) {
    explain("keyed read among 100,000: %.1f us, among 1,000 %.1f us", times.among_many, times.among_few);
    reads.push_back(times.among_many / times.among_few);
  }
  print("queue_read_growth", median(reads));
}

void screen_figure(const BenchNode& node) {
  const std::vector<double> times = time_screen(node, screen_tries);
  for (const double time : times) explain("key to repainted screen: %.1f ms", time);
  print("screen_ms", median(times));
}

bool wanted(const std::vector<std::string>& groups, const std::string& group) {
  return groups.empty() || std::ranges::find(groups, group) != groups.end();
}

void run(const std::vector<std::string>& groups) {
  if (wanted(groups, "idle")) idle_figures();
  if (std::ranges::none_of(std::array{"local", "remote", "queues", "screen"},
                           [&](const char* group) { return wanted(groups, group); })) {
    return;
  }

  BenchNode first("NODEA"), second("NODEB");
  const std::array<int, 2> ports = free_ports();
  const std::string addresses = "NODEA = \"127.0.0.1:" + std::to_string(ports[0]) +
                                "\"\nNODEB = \"127.0.0.1:" + std::to_string(ports[1]) + "\"\n";
  join_network(first, second, addresses);
  join_network(second, first, addresses);
  first.define(queue_definitions());
  first.start();
  second.start();

  if (wanted(groups, "local")) local_figures(first);
  if (wanted(groups, "remote")) remote_figures(first, second);
  if (wanted(groups, "queues")) queue_figures(first);
  if (wanted(groups, "screen")) screen_figure(first);
}

}  // namespace
}  // namespace qel::bench

// The arguments choose groups of figures: idle, local, remote, queues, screen. Without any, all are measured.
int main(int argc, char** argv) {
  try {
    qel::bench::run({argv + 1, argv + argc});
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "qelbench: %s\n", failure.what());
    return 1;
  }
}
