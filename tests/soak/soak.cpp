/*
 * Runs the soak: two nodes, ten client processes and a parent that kills clients, servers,
 * transports and at times the whole first node. Traffic first flows without kills to give a memory
 * baseline, then again under kills; after that the clients are stopped, the printers are waited
 * for and the nodes' contents are judged against the journals. Anything that must act as part of a
 * node runs in a forked child that joins it. Children report through shared memory or files,
 * because their ordinary memory is lost when they end.
 */
#include "tests/soak/soak.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "platform/core/node_host.h"
#include "qel/queue_setup.h"
#include "qel/queues.h"
#include "qel/record_files.h"
#include "tests/network/network.h"
#include "tests/soak/check.h"
#include "tests/soak/traffic.h"

namespace qel::soak {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A call that has been open this long has hung: it is well past every time-out that the clients give.
constexpr std::int64_t hang_limit = 3 * call_timeout;
// The clients of each node.
constexpr Kind client_kinds[] = {Kind::queue, Kind::queue, Kind::file, Kind::request, Kind::spool};
// Five clients for each node, ten in all. Clients 0 to 4 belong to the first node and 5 to 9 to
// the second, so client 7 is on the second node and has the kind at index 2, a file client.
constexpr std::size_t clients_per_node = std::size(client_kinds), client_count = 2 * clients_per_node;
// Every this many kills, one takes a whole node. Of the others, these hit a client or a server, and the
// rest a transport.
constexpr int node_kill_interval = 50;
// Of a draw from 0 to 99, 0 to 19 hits a client, 20 to 74 a server, and the remaining 25 values a
// transport.
constexpr unsigned client_percentage = 20, server_percentage = 55;
// Between two kills.
constexpr std::chrono::milliseconds shortest_pause{20}, pause_spread{300};
// Far more than the clients keep at once, however often they are killed.
constexpr int queue_elements = 200'000;

// The programs that are killed, by kind. The node's own host stands for the whole node.
constexpr std::string_view host_program = "qelirr00";
// Compared exactly with the file name of a process's first argument; a program in neither list is
// not picked by kill_one.
constexpr std::string_view server_programs[] = {"qeltqr00", "qelfsr00", "qelpsr00",
                                                "qelpsr01", "qeldqr00", "echo_server"};
constexpr std::string_view transport_programs[] = {"qelnbr00", "qelicr00"};

struct NodeProcess {
  pid_t id;
  std::string program;
};

// Whatever can be read: a file of /proc goes when its process does.
std::string file_text(const fs::path& path) {
  std::string text;
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return text;
  char buffer[65536];
  // Reading ends at the end of the file or at an error, and keeps what came before. A file that
  // cannot be opened gives an empty text.
  for (ssize_t count; (count = ::read(file, buffer, sizeof buffer)) > 0;) text.append(buffer, count);
  ::close(file);
  return text;
}

bool is_dead(pid_t process) {
  const std::string stat = file_text("/proc/" + std::to_string(process) + "/stat");
  // The program's name stands in parentheses and may itself hold blanks or parentheses, so the
  // state is looked for after the last one, as in "12 (a b) Z".
  const std::size_t end = stat.rfind(')');
  // A zombie counts as dead: it has ended and only waits for its parent to collect it.
  return end == std::string::npos || stat.substr(end + 2, 1) == "Z";
}

// The living processes of the node in `directory`, as their environment says.
std::vector<NodeProcess> processes_of(const fs::path& directory) {
  // /proc shows the environment that a process was executed with. The soak's clients are forked
  // without an exec, so they are not found this way and are tracked in clients_ instead.
  const std::string wanted = "QEL_NODE=" + directory.string();
  std::vector<NodeProcess> found;
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string environment = file_text(entry.path() / "environ");
    bool ours = false;
    for (std::size_t start = 0; start < environment.size() && !ours;) {
      const std::size_t end = environment.find('\0', start);
      // The whole entry has to match, so a directory whose path merely begins with this one is not
      // taken for it.
      ours = environment.substr(start, end - start) == wanted;
      // The last entry may lack its terminator; start then becomes npos, which ends the loop.
      start = end == std::string::npos ? end : end + 1;
    }
    if (!ours) continue;
    const pid_t process = std::stoi(name);
    const std::string command = file_text(entry.path() / "cmdline");
    // The process may have ended since its environment was read, and a zombie has no command line.
    if (command.empty() || is_dead(process)) continue;
    // Arguments are separated by null bytes, so the part before the first is the program's path.
    found.push_back({process, fs::path(command.substr(0, command.find('\0'))).filename()});
  }
  return found;
}

// Set by SIGINT and SIGTERM. The soak then ends as after a failure, and stops its nodes.
volatile std::sig_atomic_t interrupted = 0;

void end_if_interrupted() {
  // Thrown rather than exiting, so that the destructors of Soak and its members still run.
  if (interrupted) throw std::runtime_error("interrupted");
}

// The condition is tested before the clock, so one that already holds succeeds whatever the limit.
// Throws when the soak is interrupted.
bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    end_if_interrupted();
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// What the clients and the soak share, in memory that survives the fork.
struct Shared {
  ClientSlot slots[client_count];
  // Carries one number from a forked child to the parent, which reads it once the child has ended.
  std::atomic<std::int64_t> figure{-1};
  std::atomic<bool> sampling{false};
  std::atomic<std::int64_t> peak{0};
};

// Owns the nodes, the client processes and the figures. The parent alone decides on kills and
// restarts; an entry of 0 in clients_ means that no process is running for that client.
class Soak {
 public:
  explicit Soak(const Options& options) : options_(options), random_(options.seed) {
    // The mapping has to be shared: with a private one each child would write to its own copy and
    // the parent would see no progress.
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::runtime_error("no shared memory for the clients");
    shared_ = new (memory) Shared;
  }
  ~Soak() {
    // Members are destroyed after this body, so the clients are gone before their nodes and the
    // journal directory are.
    for (std::size_t client = 0; client < client_count; ++client) kill_client(client);
    munmap(shared_, sizeof(Shared));
  }

  // The order matters. Clients are stopped before printing is waited for, since the journals must
  // not grow meanwhile, and both memory figures are taken with the clients stopped.
  Figures run() {
    set_up();
    start_clients(0, client_count);
    if (!wait_for_progress()) throw std::runtime_error("the traffic does not flow even without kills");
    stop_clients(0, client_count);
    wait_for_printing();
    // Taken after a first round of traffic, so that what first use allocates is in both figures
    // and does not look like a leak. The second node is measured because its host is not killed.
    const std::int64_t memory_before = settled_memory(*nodes_[1]);

    start_clients(0, client_count);
    const pid_t sampler = start_sampler();
    for (int kill = 0; kill < options_.kills; ++kill) {
      pause(shortest_pause + std::chrono::milliseconds(random_() % pause_spread.count()));
      is_node_kill(kill) ? crash_and_restart(0) : kill_one();
      ++figures_.kills;
    }
    // Not fatal here: wait_for_progress has already counted and killed the clients concerned, and
    // the nodes are still judged.
    if (!wait_for_progress()) std::fprintf(stderr, "some clients made no progress after the kills\n");
    stop_clients(0, client_count);
    // The sampler loops until this is cleared, so the waitpid after it would otherwise not return.
    shared_->sampling = false;
    waitpid(sampler, nullptr, 0);
    figures_.peak_core_bytes = shared_->peak;

    wait_for_printing();
    judge();
    figures_.leaked_bytes = settled_memory(*nodes_[1]) - memory_before;
    figures_.disk_bytes = disk_use();
    // What the clients keep, each queue client in two queues; and each kill may leave one add that was on
    // its way when a later generation found it missing.
    const auto kept_in = [](Kind kind) { return kind == Kind::queue ? 2 : kind == Kind::file ? 1 : 0; };
    std::size_t stores = 0;
    for (const Kind kind : client_kinds) stores += 2 * kept_in(kind);
    // With two queue clients and one file client a node, stores is 2 * (2 + 2 + 1) = 10, so 100
    // kills give a bound of 10 * elements_kept + 100.
    figures_.stored_bound = stores * elements_kept + static_cast<std::size_t>(figures_.kills);
    for (const auto& node : nodes_) {
      const std::string written = node->console();
      if (written.find("Sanitizer") != std::string::npos ||
          written.find("runtime error:") != std::string::npos) {
        std::fprintf(stderr, "a sanitizer reported on %s:\n%s", node->name().c_str(), written.c_str());
        figures_.sanitizers_reported = true;
      }
    }
    figures_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
    return figures_;
  }

 private:
  // A measurement, not a wait: the core memory in use on the second node, looked at now and then while the
  // traffic runs. Only the first node is crashed, so the process stays joined to this one.
  pid_t start_sampler() {
    constexpr auto interval = std::chrono::milliseconds(10);
    shared_->peak = 0;
    // Set before the fork, or the child could find it false and end at once.
    shared_->sampling = true;
    return fork_with([this, interval] {
      nodes_[1]->join();
      while (shared_->sampling) {
        const auto in_use = static_cast<std::int64_t>(test::core_memory_in_use());
        // Only the sampler writes the peak while it runs, so a separate load and store are enough.
        // A rise that falls between two samples is not seen.
        if (in_use > shared_->peak) shared_->peak = in_use;
        std::this_thread::sleep_for(interval);
      }
    });
  }

  // What the files of both nodes hold.
  std::uintmax_t disk_use() const {
    std::uintmax_t bytes = 0;
    for (const auto& node : nodes_) {
      std::error_code failed;
      for (const auto& file : fs::recursive_directory_iterator(node->directory(), failed)) {
        std::error_code unreadable;
        const std::uintmax_t size = file.is_regular_file(unreadable) ? file.file_size(unreadable) : 0;
        // A file that disappears or cannot be read while the tree is walked is left out of the
        // sum.
        if (!unreadable) bytes += size;
      }
    }
    return bytes;
  }

  void set_up() {
    // Both nodes are made before either is configured, because each one's definitions name the
    // other as partner.
    nodes_[0] = std::make_unique<test::Node>("NODEA");
    nodes_[1] = std::make_unique<test::Node>("NODEB");
    for (std::size_t index = 0; index < 2; ++index) {
      test::Node& node = *nodes_[index];
      node.configure("devices", printer_name, "'" + device(index).string() + "'");
      test::write_file(device(index), "");
      test::put_on_network(node, test::partner(nodes_[1 - index]->name()) +
                                     std::string(test::echo_definition) + definitions());
      node.start();
    }
    // The record files are made through a call from within each node, so this has to come after
    // the start.
    for (test::Node* node : {nodes_[0].get(), nodes_[1].get()}) {
      in_node(*node, [](const Resource& self) {
        FileRequest request = RecordFile(record_file_name, self.name()).request();
        request.slots = record_file_slots;
        request.largest_record = largest_record;
        if (QEL_FSCREATE(&request) != rc::ok) throw std::runtime_error("cannot make the record file");
      });
    }
  }

  static std::string definitions() {
    return "[[queue]]\nname = '" + std::string(queue_name) +
           "'\nelements = " + std::to_string(queue_elements) +
           "\nelement_size = " + std::to_string(queue_element_size) +
           "\nalternate_copy = true\nkey = {length = " + std::to_string(queue_key_length) +
           "}\n\n[[printer]]\nname = '" + std::string(printer_name) + "'\ndevice = '" +
           std::string(printer_name) + "'\nautomatic = true\n";
  }

  fs::path device(std::size_t node) const { return nodes_[node]->directory() / "printed.txt"; }
  // One path for all generations of a client, so what was acknowledged before a kill is judged
  // together with what came after.
  fs::path journal(std::size_t client) const { return work_.path() / ("client" + std::to_string(client)); }
  std::size_t node_of(std::size_t client) const { return client / clients_per_node; }

  // Runs `body` as a resource of the node, in a process of its own, and waits for it.
  void in_node(test::Node& node, const std::function<void(const Resource&)>& body) {
    // In a child because a process belongs to one node. Whatever the body assigns to ordinary
    // variables is lost, so results must go through a file or shared_.
    const pid_t process = fork_with([&] {
      node.join();
      Resource self;
      if (self.open("SOAKSEE") != rc::ok) throw std::runtime_error("cannot open the checking resource");
      body(self);
    });
    int status = 0;
    waitpid(process, &status, 0);
    // An exception in the body becomes exit code 1 in fork_with, and ends the soak here.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("a check on a node failed");
  }

  // Returns only in the parent. The child runs the body and leaves through _exit, with code 1
  // after a standard exception.
  static pid_t fork_with(const std::function<void()>& body) {
    // Output still buffered at the fork would be copied to the child and written twice.
    std::fflush(nullptr);
    const pid_t process = fork();
    if (process < 0) throw std::runtime_error("cannot fork");
    if (process > 0) return process;
    // The child is killed when the parent dies, so a soak that ends abruptly leaves no clients
    // behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The inherited handler would only set the child's own copy of the flag, which a client's body
    // need not look at.
    for (const int signal : {SIGINT, SIGTERM}) std::signal(signal, SIG_DFL);
    int code = 0;
    try {
      body();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      code = 1;
    }
    std::fflush(nullptr);
    // Not exit or a return: the child holds a copy of the Soak, whose destructor would kill the
    // other clients.
    _exit(code);
  }

  // With --verbose, on the standard error.
  void tell(const std::string& what) const {
    if (!options_.verbose) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
    std::fprintf(stderr, "%8.3f %s\n", seconds, what.c_str());
  }

  // ---- The clients ----

  void start_client(std::size_t client) {
    ClientSlot& slot = shared_->slots[client];
    // A client killed within a call leaves call_began set, and its successor would be taken for
    // hung. The acknowledged count is left alone, as wait_for_progress compares it across
    // restarts.
    slot.stop = false;
    slot.call_began = 0;
    slot.last_failure = 0;
    slot.last_failed_call = ' ';
    const std::size_t node = node_of(client);
    const int generation = generation_[client]++;
    // Its own for each client and generation, and the same in each run of the seed.
    const std::string seed =
        std::to_string(options_.seed) + "/" + std::to_string(client) + "/" + std::to_string(generation);
    // Filled in before the fork: the child gets a copy, and the parent keeps its own for messages.
    // With seed 7, the second generation of client 3 hashes "7/3/1".
    plans_[client] = {.kind = client_kinds[client % clients_per_node],
                      .number = static_cast<int>(client),
                      .generation = generation,
                      .own_node = nodes_[node]->name(),
                      .other_node = nodes_[1 - node]->name(),
                      .seed = std::hash<std::string>()(seed),
                      .journal = journal(client)};
    test::Node& own = *nodes_[node];
    clients_[client] = fork_with([&] {
      own.join();
      run_client(plans_[client], slot);
    });
  }

  void start_clients(std::size_t first, std::size_t last) {
    for (std::size_t client = first; client < last; ++client) start_client(client);
  }

  void kill_client(std::size_t client) {
    if (clients_[client] == 0) return;
    ::kill(clients_[client], SIGKILL);
    // Collecting the process leaves no zombie. Clearing the entry keeps a later call from
    // signalling an unrelated process that was given the same number.
    waitpid(std::exchange(clients_[client], 0), nullptr, 0);
  }

  // Asks them to end, and kills those that do not within the limit.
  void stop_clients(std::size_t first, std::size_t last) {
    // All are asked before any is waited for, so that they wind down at the same time.
    for (std::size_t client = first; client < last; ++client) shared_->slots[client].stop = true;
    for (std::size_t client = first; client < last; ++client) {
      if (clients_[client] == 0) continue;
      // An operation may take several calls, each within its time-out.
      const auto hung = [&] {
        const std::int64_t began = shared_->slots[client].call_began;
        return began != 0 && steady_milliseconds() - began > hang_limit;
      };
      const bool ended =
          wait_for([&] { return hung() || waitpid(clients_[client], nullptr, WNOHANG) == clients_[client]; },
                   std::chrono::milliseconds(10 * hang_limit));
      // The wait also ends when a call has hung, so that is asked again to tell the two apart. A
      // client that ended was collected by waitpid and needs only its entry cleared.
      if (ended && !hung()) {
        clients_[client] = 0;
      } else {
        hang(client, "did not end when asked");
      }
    }
  }

  // Counts and reports a hung client, then kills it. Starting a new one is left to the caller,
  // since stop_clients must not have one.
  void hang(std::size_t client, std::string_view what) {
    ++figures_.hung;
    const ClientSlot& slot = shared_->slots[client];
    std::fprintf(stderr, "client %zu (%c, generation %d) %.*s; its last failed call (%c) gave %d\n", client,
                 static_cast<char>(plans_[client].kind), plans_[client].generation,
                 static_cast<int>(what.size()), what.data(), slot.last_failed_call.load(),
                 slot.last_failure.load());
    std::string programs;
    for (const NodeProcess& process : processes_of(nodes_[node_of(client)]->directory()))
      programs += " " + process.program;
    std::fprintf(stderr, "  %s runs%s\n", nodes_[node_of(client)]->name().c_str(), programs.c_str());
    kill_client(client);
  }

  // Restarts the clients whose calls have hung, and those that ended by themselves.
  void look_after_clients() {
    const std::int64_t now = steady_milliseconds();
    for (std::size_t client = 0; client < client_count; ++client) {
      if (clients_[client] == 0) continue;
      const std::int64_t began = shared_->slots[client].call_began;
      // A call_began of 0 means that no call is open, so a client between calls is not judged by
      // its age.
      if (began != 0 && now - began > hang_limit) {
        hang(client, "hung in a call");
        // The new generation also resets the slot, without which the same call would be found hung
        // again.
        start_client(client);
      } else if (waitpid(clients_[client], nullptr, WNOHANG) == clients_[client]) {
        std::fprintf(stderr, "client %zu ended by itself\n", client);
        clients_[client] = 0;
        start_client(client);
      }
    }
  }

  // Watches over the clients while it waits, so those that hang or end between two kills are
  // replaced promptly.
  void pause(std::chrono::milliseconds length) {
    const auto end = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < end) {
      end_if_interrupted();
      look_after_clients();
      std::this_thread::sleep_for(5ms);
    }
  }

  std::uint64_t acknowledged(std::size_t client) const { return shared_->slots[client].acknowledged; }

  // Until every client has had one more operation acknowledged.
  bool wait_for_progress() {
    std::uint64_t before[client_count];
    for (std::size_t client = 0; client < client_count; ++client) before[client] = acknowledged(client);
    // One deadline for all the clients together. Those that hang or end in the meantime are
    // restarted by pause and may still make their progress.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::patience);
    for (;;) {
      bool all = true;
      for (std::size_t client = 0; client < client_count; ++client)
        all &= acknowledged(client) > before[client];
      if (all) return true;
      if (std::chrono::steady_clock::now() > deadline) break;
      pause(50ms);
    }
    for (std::size_t client = 0; client < client_count; ++client) {
      if (acknowledged(client) == before[client]) hang(client, "made no progress for a minute");
    }
    return false;
  }

  // ---- The kills ----

  bool is_node_kill(int kill) const {
    // Short runs have their node kill in the middle: of 10 kills it is number 5, counted from 0.
    // With 120 kills they are numbers 49 and 99.
    if (options_.kills < node_kill_interval) return kill == options_.kills / 2;
    return kill % node_kill_interval == node_kill_interval - 1;
  }

  void kill_one() {
    // All three numbers are drawn before any choice, so each call uses up the same amount of the
    // sequence and the plan does not shift with which programs happen to run.
    const std::size_t node = random_() % 2;
    const unsigned kind = random_() % 100;  // a percentage
    const std::size_t pick = random_();
    if (kind < client_percentage) {
      hit_client(node * clients_per_node + pick % clients_per_node);
      return;
    }
    const auto wanted = [&](const NodeProcess& process) {
      const auto in = [&](const auto& programs) {
        return std::ranges::find(programs, process.program) != std::end(programs);
      };
      return kind < client_percentage + server_percentage ? in(server_programs) : in(transport_programs);
    };
    std::vector<NodeProcess> candidates;
    for (const NodeProcess& process : processes_of(nodes_[node]->directory())) {
      if (wanted(process)) candidates.push_back(process);
    }
    if (candidates.empty()) {
      // A server that is started on demand may not be running: a client is hit instead.
      hit_client(node * clients_per_node + pick % clients_per_node);
      return;
    }
    const NodeProcess& victim = candidates[pick % candidates.size()];
    tell("kills " + victim.program + " " + std::to_string(victim.id) + " of " + nodes_[node]->name());
    ::kill(victim.id, SIGKILL);
    // Waiting here means that the victim is gone before the next kill is chosen. Failing to die is
    // reported, but does not stop the soak.
    if (!wait_for([&] { return is_dead(victim.id); }, std::chrono::milliseconds(test::patience)))
      std::fprintf(stderr, "%s of %s outlived SIGKILL\n", victim.program.c_str(),
                   nodes_[node]->name().c_str());
  }

  void hit_client(std::size_t client) {
    tell("kills client " + std::to_string(client) + " (" + static_cast<char>(plans_[client].kind) + ")");
    kill_client(client);
    start_client(client);
  }

  void crash_and_restart(std::size_t node) {
    tell("kills " + nodes_[node]->name());
    const fs::path& directory = nodes_[node]->directory();
    for (const NodeProcess& process : processes_of(directory)) {
      // Only the host is signalled; the wait that follows expects the node's other processes to
      // end as a result.
      if (process.program == host_program) ::kill(process.id, SIGKILL);
    }
    // The node is not started again while its old host or processes are there, unless the wait
    // runs out, which is reported.
    const bool gone =
        wait_for([&] { return !platform::node_has_host(directory) && processes_of(directory).empty(); },
                 std::chrono::milliseconds(test::patience));
    if (!gone) std::fprintf(stderr, "processes of %s outlived its host\n", nodes_[node]->name().c_str());
    // A process belongs to one node, and goes with it.
    for (std::size_t client = node * clients_per_node; client < (node + 1) * clients_per_node; ++client)
      kill_client(client);
    // The node has to run before its clients start, because each begins by joining it.
    nodes_[node]->start();
    start_clients(node * clients_per_node, (node + 1) * clients_per_node);
  }

  // ---- The end ----

  // Until the printers have printed every job that was acknowledged, or stopped printing for a minute.
  void wait_for_printing() {
    // Read once for both printers: the clients have been stopped, so no further jobs can be
    // acknowledged.
    const Journals journals = read_journals(journal_files());
    for (std::size_t node = 0; node < 2; ++node) {
      const auto& wanted = journals.spool.contains(nodes_[node]->name())
                               ? journals.spool.at(nodes_[node]->name())
                               : std::set<std::string>();
      std::size_t size = 0;
      auto last_growth = std::chrono::steady_clock::now();
      for (;;) {
        const std::string output = file_text(device(node));
        const std::set<std::string> whole = printed_jobs(output);
        // Needs both ranges sorted, which sets are.
        if (std::ranges::includes(whole, wanted)) break;
        // Stores the new size and compares it with the old one in a single step. Each growth
        // restarts the clock, so a slow printer is given all the time it needs as long as it goes
        // on printing.
        if (std::exchange(size, output.size()) != output.size())
          last_growth = std::chrono::steady_clock::now();
        // Giving up is not an error here. After the kills, judge counts the jobs that are still
        // absent as lost.
        if (std::chrono::steady_clock::now() - last_growth > std::chrono::milliseconds(test::patience)) break;
        end_if_interrupted();
        std::this_thread::sleep_for(20ms);
      }
    }
  }

  std::vector<fs::path> journal_files() const {
    std::vector<fs::path> files;
    for (std::size_t client = 0; client < client_count; ++client) files.push_back(journal(client));
    return files;
  }

  void judge() {
    const Journals journals = read_journals(journal_files());
    Findings findings;
    for (const std::string& line : journals.never) findings.corrupt(line);
    figures_.queues_verified = true;
    for (std::size_t node = 0; node < 2; ++node) {
      const std::string& name = nodes_[node]->name();
      // Both nodes are dumped to the same two paths. Each dump truncates its file, so it has to be
      // read back before the next node's turn.
      const fs::path queue_dump = work_.path() / "queue", file_dump = work_.path() / "file";
      Result verified = rc::ok;
      in_node(*nodes_[node], [&](const Resource& self) {
        dump_queue(self, queue_dump);
        dump_file(self, file_dump);
      });
      in_node(*nodes_[node], [&](const Resource& self) {
        MaintenanceRequest request{.function = MaintenanceFunction::verify};
        Call call = self.call(std::string(queue_name) + ".QELNODE");
        QEL_TQ_RES_MAINT(&call, &request);
        // The request lives in the child, so its result travels through shared memory; anything
        // but rc::verified counts as a failure.
        shared_->figure = request.result;
      });
      verified = static_cast<Result>(shared_->figure.load());
      if (verified != rc::verified) {
        std::fprintf(stderr, "the queue of %s does not verify: %d\n", name.c_str(), verified);
        figures_.queues_verified = false;
      }
      // A node without acknowledged operations of a kind has no entry, and at() would throw for
      // it.
      const auto acknowledged = [&](const Acknowledged& all) {
        return all.contains(name) ? all.at(name) : std::set<std::string>();
      };
      const Stored elements = read_dump(queue_dump), records = read_dump(file_dump);
      figures_.stored += elements.size() + records.size();
      check_stored(acknowledged(journals.queue), acknowledged(journals.queue_deletes_tried),
                   acknowledged(journals.queue_deletes), elements, queue_element, "the queue of " + name,
                   findings);
      check_stored(acknowledged(journals.file), acknowledged(journals.file_deletes_tried),
                   acknowledged(journals.file_deletes), records, record_data, "the record file of " + name,
                   findings);
      check_printed(acknowledged(journals.spool), file_text(device(node)), name, findings);
    }
    figures_.lost = findings.lost();
    figures_.corrupt = findings.corrupt();
    // Copied now, while the nodes and the journal directory still exist. Memory and sanitizer
    // reports are looked at only after judge, and do not cause a copy.
    if (figures_.lost != 0 || figures_.corrupt != 0 || figures_.hung != 0 || !figures_.queues_verified)
      keep_for_study();
    const std::pair<std::string_view, const Acknowledged*> kinds[] = {
        {"queue adds", &journals.queue}, {"queue deletes", &journals.queue_deletes},
        {"record adds", &journals.file}, {"record deletes", &journals.file_deletes},
        {"requests", &journals.request}, {"spool jobs", &journals.spool}};
    for (const auto& [kind, acknowledged] : kinds) {
      std::size_t count = 0;
      // Counts distinct names, not journal lines.
      for (const auto& [node, names] : *acknowledged) count += names.size();
      tell(std::string(kind) + " acknowledged: " + std::to_string(count));
      figures_.operations += count;
    }
  }

  // Copies the nodes and the journals to a directory that outlives the soak.
  void keep_for_study() const {
    const fs::path kept = fs::temp_directory_path() / ("qel-soak-" + std::to_string(options_.seed));
    std::error_code ignored;
    // A second run with the same seed uses the same directory, so the earlier contents are removed
    // first.
    fs::remove_all(kept, ignored);
    fs::create_directories(kept);
    fs::copy(work_.path(), kept / "journals", fs::copy_options::recursive, ignored);
    for (const auto& node : nodes_) {
      fs::copy(node->directory(), kept / node->name(), fs::copy_options::recursive, ignored);
    }
    std::fprintf(stderr, "the nodes and journals are kept in %s\n", kept.c_str());
  }

  // A dump is a line of the name's length, the name, the data's length and the data, for each element.
  static void write_entry(std::ofstream& output, std::string_view name, std::string_view data) {
    // The name "abc" with the data "hello" gives "3 abc5 hello". As lengths come first, both may
    // hold blanks, line ends or null bytes.
    output << name.size() << ' ' << name << data.size() << ' ' << data;
  }

  static void dump_queue(const Resource& self, const fs::path& file) {
    std::ofstream output(file, std::ios::binary | std::ios::trunc);
    OpenQueue queue(self.name(), std::string(queue_name) + ".QELNODE", test::patience);
    if (queue.result() != rc::ok)
      throw std::runtime_error("cannot open the queue: " + std::to_string(queue.result()));
    std::string key(queue_key_length, '\0'), element(queue_element_size, '\0');
    Result result = rc::ok;
    for (bool first = true;
         (result = queue.read_next(std::as_writable_bytes(std::span(key)),
                                   std::as_writable_bytes(std::span(element)), first)) == rc::ok;
         first = false) {
      // The key buffer has a fixed length and the name ends at its first null byte; a name that
      // fills it has none and is taken whole. The element is written at its full size.
      write_entry(output, std::string_view(key).substr(0, key.find('\0')), element);
    }
    // Both results mean that there is nothing more to read; any other would make the dump
    // incomplete, and elements would look lost.
    if (result != rc::end_of_queue && result != rc::keyed_queue_empty)
      throw std::runtime_error("cannot read the queue: " + std::to_string(result));
  }

  static void dump_file(const Resource& self, const fs::path& file) {
    std::ofstream output(file, std::ios::binary | std::ios::trunc);
    const RecordFile records(record_file_name, self.name());
    StoredRecord record;
    Result result = rc::ok;
    while ((result = records.read_next(record)) == rc::ok) {
      write_entry(output, record.key.view(), record.data);
      // Each read begins with a default key, not with that of the record before.
      record.key = RecordKey();
    }
    if (result != rc::end_of_file)
      throw std::runtime_error("cannot read the record file: " + std::to_string(result));
  }

  static Stored read_dump(const fs::path& file) {
    Stored stored;
    std::ifstream input(file, std::ios::binary);
    const auto field = [&input] {
      std::size_t length = 0;
      input >> length;
      // Takes exactly the one blank after the length, so that a text which itself starts with a
      // blank is kept intact.
      input.get();
      std::string text(length, '\0');
      input.read(text.data(), static_cast<std::streamsize>(length));
      return text;
    };
    while (input.peek() != EOF) {
      // Read in a statement of its own: in an assignment the right side is evaluated first, so
      // "stored[field()] = field()" would swap the name and the data.
      std::string name = field();
      stored[name] = field();
    }
    return stored;
  }

  std::int64_t settled_memory(test::Node& node) {
    // Stays -1 if the child fails before it has measured.
    shared_->figure = -1;
    const pid_t process = fork_with([&] {
      node.join();
      shared_->figure = static_cast<std::int64_t>(test::settled_core_memory());
    });
    waitpid(process, nullptr, 0);
    return shared_->figure;
  }

  Options options_;
  std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
  // Drives the pauses and the choice of victims only; each client generation gets a seed of its
  // own.
  std::mt19937_64 random_;
  Shared* shared_ = nullptr;
  // Declared before the nodes and so destroyed after them.
  test::TemporaryDirectory work_;
  std::unique_ptr<test::Node> nodes_[2];
  pid_t clients_[client_count]{};
  int generation_[client_count]{};
  ClientPlan plans_[client_count];
  Figures figures_;
};

}  // namespace

Figures run_soak(const Options& options) {
  // The handler only sets a flag, as little else is allowed within one. The parent's waiting loops
  // look at it and throw.
  for (const int signal : {SIGINT, SIGTERM}) std::signal(signal, [](int) { interrupted = 1; });
  return Soak(options).run();
}

}  // namespace qel::soak
