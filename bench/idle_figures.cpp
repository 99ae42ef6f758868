#include "bench/idle_figures.h"

#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "bench/bench_node.h"
#include "bench/measure.h"

namespace qel::bench {
namespace {

std::filesystem::path proc(pid_t process) { return "/proc/" + std::to_string(process); }

// The "Pss:" line, in KiB.
double pss_kib(pid_t process) {
  std::ifstream rollup(proc(process) / "smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.starts_with("Pss:")) return std::stod(line.substr(4));
  }
  return 0;
}

// Nanoseconds on a processor, of all threads that the process has now.
double processor_ns(pid_t process) {
  double sum = 0;
  std::error_code missing;
  for (const auto& thread : std::filesystem::directory_iterator(proc(process) / "task", missing)) {
    std::ifstream stat(thread.path() / "schedstat");
    double running = 0;
    if (stat >> running) sum += running;
  }
  return sum;
}

std::map<pid_t, double> processor_times(const std::vector<pid_t>& processes) {
  std::map<pid_t, double> times;
  for (const pid_t process : processes) times[process] = processor_ns(process);
  return times;
}

}  // namespace

IdleFigures measure_idle_node(std::optional<int> spin) {
  using namespace std::chrono_literals;
  // What the start launched finishes its own start first; the window then sees the node as it idles.
  constexpr auto settling = 2s;
  constexpr auto window = 3s;
  BenchNode node("NODEI");
  if (spin) node.set_spin(*spin);
  IdleFigures figures;
  figures.start_ms = node.start();
  std::this_thread::sleep_for(settling);

  const pid_t host = node.host_process();
  const std::map<pid_t, double> before = processor_times(processes_under(host));
  const Clock::time_point begun = Clock::now();
  std::this_thread::sleep_for(window);
  const std::vector<pid_t> processes = processes_under(host);
  const double elapsed_ns = microseconds_since(begun) * 1000;
  double used_ns = 0;
  for (const auto& [process, now] : processor_times(processes)) {
    const auto earlier = before.find(process);
    used_ns += now - (earlier == before.end() ? 0 : earlier->second);
  }
  figures.cpu_percent = 100 * used_ns / elapsed_ns;

  double pss = 0;
  for (const pid_t process : processes) pss += pss_kib(process);
  figures.pss_mib = pss / 1024;
  node.stop();
  return figures;
}

}  // namespace qel::bench
