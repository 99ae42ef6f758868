/*
 * Creates throwaway nodes, drives them by running the installed `qel` program as a child process,
 * and removes them again. Most BenchNode operations go through `must`, which reports a failed
 * command together with its output. Changes to node.toml are plain text edits that the next start
 * picks up. Starting a node also enters its directory in a static table, from which a signal
 * handler stops and deletes the nodes if the benchmark is interrupted; a normal stop or the
 * destructor takes it out again.
 */
#include "bench/bench_node.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "bench/measure.h"

extern char** environ;

namespace qel::bench {
namespace {

std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::filesystem::path new_temporary_directory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qelbench-XXXXXX").string();
  // `mkdtemp` replaces the Xs in the string itself, so `pattern` then holds the real name.
  if (!mkdtemp(pattern.data())) fail("cannot make a temporary directory");
  return pattern;
}

struct ProcessStat {
  pid_t parent = 0;
  pid_t session = 0;
};

// The command name in /proc/PID/stat may hold blanks and parentheses, so the fields count from its end.
bool read_stat(pid_t process, ProcessStat& stat) {
  const std::string text = read_whole("/proc/" + std::to_string(process) + "/stat");
  const std::size_t name_end = text.rfind(')');
  // A process that has ended since it was listed gives an empty text and is reported as
  // unreadable.
  if (name_end == std::string::npos) return false;
  std::istringstream fields(text.substr(name_end + 1));
  std::string state;
  pid_t group = 0;
  // After the name come the state, the parent, the process group and the session; the group is
  // read just to get past it.
  fields >> state >> stat.parent >> group >> stat.session;
  return static_cast<bool>(fields);
}

// The running nodes, for a benchmark that is interrupted: it stops them before it ends.
class RunningNodes {
 public:
  static void add(const std::filesystem::path& directory) {
    // The static makes the handlers go in once, at the first node, before any directory is
    // entered.
    static const bool handled = install_handlers();
    (void)handled;
    for (Place& place : places_) {
      if (place.directory[0] != '\0') continue;
      std::snprintf(place.directory, sizeof place.directory, "%s", directory.c_str());
      return;
    }
  }
  static void remove(const std::filesystem::path& directory) {
    for (Place& place : places_) {
      if (directory == place.directory) place.directory[0] = '\0';
    }
  }
  // For a child of the benchmark, which leaves the nodes to it.
  static void forget() {
    // A forked child inherits the handlers, so without this an interrupted child would stop the
    // nodes its parent still uses.
    for (const int signal : signals) std::signal(signal, SIG_DFL);
  }

 private:
  struct Place {
    char directory[4096];
  };
  static constexpr int signals[] = {SIGINT, SIGTERM, SIGHUP};

  static bool install_handlers() {
    // The path is worked out now, because the handler may not allocate memory or build strings.
    std::snprintf(program_, sizeof program_, "%s", installed_program("qel").c_str());
    for (const int signal : signals) std::signal(signal, stop_all);
    return true;
  }

  // Only what a signal handler may call.
  static void run(char* const arguments[]) {
    const pid_t process = fork();
    if (process == 0) {
      execv(arguments[0], arguments);
      // Reached only if `execv` fails; `_exit` leaves the child without running the parent's exit
      // handlers.
      _exit(127);
    }
    // Waiting keeps the steps in order: the node has stopped before its directory is deleted.
    if (process > 0) waitpid(process, nullptr, 0);
  }

  // Stops each node and removes the temporary directory that holds it.
  static void stop_all(int signal) {
    for (Place& place : places_) {
      if (place.directory[0] == '\0') continue;
      char* stop[] = {program_, const_cast<char*>("-C"), place.directory, const_cast<char*>("stop"), nullptr};
      run(stop);
      // Cutting at the last slash turns the node's directory into its temporary parent, as
      // /tmp/qelbench-abc/node becomes /tmp/qelbench-abc. This has to follow the stop, which needs
      // the full path.
      char* const end = std::strrchr(place.directory, '/');
      if (!end) continue;
      *end = '\0';
      char* remove[] = {const_cast<char*>("/bin/rm"), const_cast<char*>("-rf"), place.directory, nullptr};
      run(remove);
    }
    // With the default action restored, raising the signal again ends the benchmark by that
    // signal, so its caller sees an interruption and not a normal exit.
    std::signal(signal, SIG_DFL);
    raise(signal);
  }

  // Fixed arrays, so that the handler can read them without allocating. An empty first character
  // marks a free place.
  static inline Place places_[4];
  static inline char program_[4096];
};

}  // namespace

void forget_running_nodes() { RunningNodes::forget(); }

std::filesystem::path installed_program(const std::string& name) {
  // The programs are looked for beside the benchmark's own executable, whatever the working
  // directory or PATH.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

Ran run_program(std::vector<std::string> arguments) {
  arguments[0] = installed_program(arguments[0]);
  std::vector<char*> pointers;
  // The pointers lead into the strings of `arguments`, which must not change until the program is
  // spawned.
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  // A file rather than a pipe: a node that the command starts keeps its output open.
  char output_name[] = "/tmp/qelbench-output-XXXXXX";
  // With a pipe, reading to the end would last as long as the started node keeps it open.
  const int output = mkstemp(output_name);
  if (output < 0) fail("cannot make a file for a command's output");
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files, output, STDOUT_FILENO);
  // Both streams share one open file and its position, so errors appear among the output in the
  // order written.
  posix_spawn_file_actions_adddup2(&files, output, STDERR_FILENO);
  pid_t process = 0;
  const int failure = posix_spawn(&process, pointers[0], &files, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  close(output);
  Ran ran;
  // If nothing could be spawned, the exit code stays -1, the same as for a program ended by a
  // signal.
  if (failure == 0) {
    int status = 0;
    waitpid(process, &status, 0);
    ran.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ran.output = read_whole(output_name);
  unlink(output_name);
  return ran;
}

BenchNode::BenchNode(std::string name)
    : name_(std::move(name)), parent_(new_temporary_directory()), directory_(parent_ / "node") {
  must({"init", "--name", name_});
}

BenchNode::~BenchNode() {
  // Uses `run_program` and not `must`, so a failed stop does not keep the directory from being
  // removed.
  if (running_) run_program({"qel", "-C", directory_, "stop"});
  RunningNodes::remove(directory_);
  std::error_code ignored;
  std::filesystem::remove_all(parent_, ignored);
}

void BenchNode::must(std::vector<std::string> arguments) const {
  arguments.insert(arguments.begin(), {"qel", "-C", directory_});
  const Ran ran = run_program(arguments);
  // The three words put in front make index 3 the command itself, such as "start".
  if (ran.exit_code != 0) fail("qel " + arguments[3] + " of " + name_ + " failed: " + ran.output);
}

double BenchNode::start() {
  const Clock::time_point begun = Clock::now();
  // Entered before the command runs, so that an interruption during the start still stops the
  // node.
  RunningNodes::add(directory_);
  must({"start"});
  running_ = true;
  return microseconds_since(begun) / 1000;
}

void BenchNode::stop() {
  must({"stop"});
  running_ = false;
  RunningNodes::remove(directory_);
}

void BenchNode::define(const std::string& toml) const {
  const std::filesystem::path file = parent_ / "definitions.toml";
  // The unnamed stream closes at the end of this statement, so the file is complete before `qel`
  // reads it.
  std::ofstream(file) << toml;
  must({"define", file});
}

void BenchNode::set_addresses(const std::string& lines) const {
  const std::filesystem::path settings = directory_ / "node.toml";
  std::string text = read_whole(settings);
  constexpr std::string_view heading = "\n[addresses]\n";
  const std::size_t found = text.find(heading);
  if (found == std::string::npos) {
    text += std::string(heading) + lines;
  } else {
    // New lines go straight under the heading, ahead of those already there. They need their own
    // line end, or the next entry would join the last one.
    text.insert(found + heading.size(), lines);
  }
  std::ofstream(settings, std::ios::trunc) << text;
}

void BenchNode::set_spin(int microseconds) const {
  const std::filesystem::path settings = directory_ / "node.toml";
  // A key of the file's top level goes before its first table.
  const std::string text =
      "spin_microseconds = " + std::to_string(microseconds) + "\n" + read_whole(settings);
  std::ofstream(settings, std::ios::trunc) << text;
}

void BenchNode::enter() const { setenv("QEL_NODE", directory_.c_str(), 1); }

// Reads the fourth column of the status line that begins with QELIRR00 and a dot. A column that is
// not a number leaves 0, which fails the benchmark like a missing line.
pid_t BenchNode::host_process() const {
  const Ran status = run_program({"qel", "-C", directory_, "status"});
  std::istringstream lines(status.output);
  pid_t host = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("QELIRR00.")) continue;
    std::istringstream fields(line);
    std::string name, kind, state;
    fields >> name >> kind >> state >> host;
  }
  if (host <= 0) fail("no process for QELIRR00 of " + name_);
  return host;
}

std::vector<pid_t> processes_under(pid_t host) {
  std::map<pid_t, ProcessStat> all;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string file_name = entry.path().filename();
    if (file_name.find_first_not_of("0123456789") != std::string::npos) continue;
    ProcessStat stat;
    // Processes may end while /proc is being read; those that cannot be read are left out.
    if (read_stat(std::stoi(file_name), stat)) all[std::stoi(file_name)] = stat;
  }
  // Climbs from a process through its parents: with host 100, parent 120 and child 150, the walk
  // from 150 reaches 100 in two steps. The depth limit ends it whatever the readings, taken at
  // different moments, add up to.
  const auto belongs = [&](pid_t process) {
    for (int depth = 0; process > 1 && depth < 64; ++depth) {
      const auto found = all.find(process);
      if (found == all.end()) return false;
      // The session also catches a process whose parent has ended: its parent is then another
      // process, but its session is still the host's.
      if (process == host || found->second.session == host) return true;
      process = found->second.parent;
    }
    return false;
  };
  std::vector<pid_t> members;
  for (const auto& [process, stat] : all) {
    if (belongs(process)) members.push_back(process);
  }
  return members;
}

}  // namespace qel::bench
