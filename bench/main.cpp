// `qelbench [GROUP...]` measures the figures of `make bench` on real nodes in temporary directories, and
// prints one `name value` line for each: the median of several runs, where each run measures its baseline
// too. How a figure came about goes to the standard error. It exits with 1 when a figure misses its bound.
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <string>

#include "bench/idle_figures.h"
#include "bench/measure.h"
#include "bench/queue_figures.h"
#include "bench/screen_figure.h"
#include "bench/trips.h"

namespace qel::bench {
namespace {

constexpr int runs = 5;
constexpr int local_trips = 5'000;
constexpr int crowded_trips = 1'000;
constexpr int remote_trips = 2'000;
constexpr int adds_per_run = 200;
constexpr int reads_per_run = 2'000;
constexpr int screen_tries = 10;

// The most that a figure may be; the others have no bound.
const std::map<std::string, double> bounds = {
    {"local_trip_ratio", 0.5},     {"local_vs_zeromq", 0.15}, {"remote_trip_ratio", 2},
    {"remote_vs_zeromq", 0.7},     {"pairs_slowdown", 1.5},   {"crowded_slowdown", 1.2},
    {"spin_off_local_ratio", 1.5}, {"idle_cpu_percent", 0.5},
};
std::vector<std::string> missed;

void print(const char* name, double value) {
  std::printf("%s %.2f\n", name, value);
  std::fflush(stdout);
  const auto bound = bounds.find(name);
  if (bound != bounds.end() && value > bound->second) missed.push_back(name);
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

void idle_figures(std::optional<int> spin) {
  std::vector<double> starts, memory, processor;
  for (int run = 0; run < runs; ++run) {
    const IdleFigures figures = measure_idle_node(spin);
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

int processors() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// `still` is a node like `first` whose waiters never spin.
void local_figures(const BenchNode& first, const BenchNode& still) {
  const int crowd = processors() + 4;
  std::vector<double> local, zeromq, pairs, crowded, still_local;
  for (int run = 0; run < runs; ++run) {
    const double futex = futex_trip(local_trips);
    const double ipc = zeromq_trip(ZeroMqTransport::ipc, local_trips);
    const double one = qel_trips(first, first, 1, local_trips).at(0);
    const double four = mean(qel_trips(first, first, 4, local_trips));
    const double one_still = qel_trips(still, still, 1, local_trips).at(0);
    const double many = mean(qel_trips(first, first, crowd, crowded_trips));
    const double many_still = mean(qel_trips(still, still, crowd, crowded_trips));
    explain("local trip: %.1f us, futex %.1f us, ZeroMQ over ipc %.1f us; four pairs at once %.1f us", one,
            futex, ipc, four);
    explain("without spinning: local trip %.1f us; %d pairs at once %.1f us, %.1f us without spinning",
            one_still, crowd, many, many_still);
    local.push_back(one / futex);
    zeromq.push_back(one / ipc);
    pairs.push_back(four / one);
    crowded.push_back(many / many_still);
    still_local.push_back(one_still / futex);
  }
  print("local_trip_ratio", median(local));
  print("local_vs_zeromq", median(zeromq));
  print("pairs_slowdown", median(pairs));
  print("crowded_slowdown", median(crowded));
  print("spin_off_local_ratio", median(still_local));
}

void remote_figures(const BenchNode& first, const BenchNode& second) {
  std::vector<double> remote, zeromq;
  for (int run = 0; run < runs; ++run) {
    const double tcp = tcp_trip(remote_trips);
    const double zeromq_tcp = zeromq_trip(ZeroMqTransport::tcp, remote_trips);
    const double trip = qel_trips(second, first, 1, remote_trips).at(0);
    explain("remote trip: %.1f us, TCP %.1f us, ZeroMQ over TCP %.1f us", trip, tcp, zeromq_tcp);
    remote.push_back(trip / tcp);
    zeromq.push_back(trip / zeromq_tcp);
  }
  print("remote_trip_ratio", median(remote));
  print("remote_vs_zeromq", median(zeromq));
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

void run(const std::vector<std::string>& groups, std::optional<int> spin) {
  if (wanted(groups, "idle")) idle_figures(spin);
  if (std::ranges::none_of(std::array{"local", "remote", "queues", "screen"},
                           [&](const char* group) { return wanted(groups, group); })) {
    return;
  }

  BenchNode first("NODEA"), second("NODEB"), still("NODEC");
  if (spin) {
    first.set_spin(*spin);
    second.set_spin(*spin);
  }
  still.set_spin(0);
  const std::array<int, 2> ports = free_ports();
  const std::string addresses = "NODEA = \"127.0.0.1:" + std::to_string(ports[0]) +
                                "\"\nNODEB = \"127.0.0.1:" + std::to_string(ports[1]) + "\"\n";
  join_network(first, second, addresses);
  join_network(second, first, addresses);
  first.define(queue_definitions());
  first.start();
  second.start();
  if (wanted(groups, "local")) still.start();

  if (wanted(groups, "local")) local_figures(first, still);
  if (wanted(groups, "remote")) remote_figures(first, second);
  if (wanted(groups, "queues")) queue_figures(first);
  if (wanted(groups, "screen")) screen_figure(first);
}

}  // namespace
}  // namespace qel::bench

// The arguments choose groups of figures: idle, local, remote, queues, screen. Without any, all are measured.
// `--spin N` gives the nodes that many microseconds of spinning before a sleep (0: none) instead of the
// default.
int main(int argc, char** argv) {
  std::vector<std::string> groups;
  std::optional<int> spin;
  for (int at = 1; at < argc; ++at) {
    const std::string argument = argv[at];
    if (argument == "--spin" && at + 1 < argc) {
      spin = std::atoi(argv[++at]);
    } else {
      groups.push_back(argument);
    }
  }
  try {
    qel::bench::run(groups, spin);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "qelbench: %s\n", failure.what());
    return 1;
  }
  if (qel::bench::missed.empty()) return 0;
  for (const std::string& name : qel::bench::missed)
    std::fprintf(stderr, "qelbench: %s misses its bound\n", name.c_str());
  return 1;
}
