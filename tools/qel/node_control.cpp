/*
 * Starts, stops and joins the node that the environment names, and gives the definition verbs a
 * node to work on. bring_up forks the supervisor and reads a pipe until it closes, which tells
 * success from refusal; take_down signals the supervisor and waits for its end. LoadedNode
 * attaches to a running node, or else loads the configuration into a core memory hosted by this
 * process. The verbs for one resource join the node before they resolve the typed name, since that
 * looks into the directory.
 */
#include "tools/qel/node_control.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <csignal>
#include <fstream>
#include <iostream>

#include "platform/messages/messages.h"
#include "runtime/kernel/directory.h"
#include "runtime/kernel/node_state.h"
#include "runtime/system/configuration/configuration.h"
#include "tools/qel/verbs.h"

namespace qel::tool {
namespace {

namespace fs = std::filesystem;
using platform::FileDescriptor;

constexpr Timeout acknowledgement_wait = 60'000;
// The first number after the standard streams, so that everything above it can be closed in one
// go.
constexpr int ready_descriptor = 3;

std::string supervisor_path() { return platform::installation_directory() + "/bin/qelirr00"; }

// Runs in the forked child and ends in the supervisor's program or in _exit, so the child never
// returns into the code of bring_up.
[[noreturn]] void become_supervisor(const char* path, int console, int ready, Programs programs) {
  // Leaves the terminal's session, so that closing the terminal or pressing Ctrl-C there does not
  // reach the node.
  setsid();
  dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
  dup2(console, STDOUT_FILENO);
  dup2(console, STDERR_FILENO);
  dup2(ready, ready_descriptor);
  // dup2 clears close-on-exec on the copy, but does nothing when the pipe already has this number;
  // the flag is cleared here for that case.
  fcntl(ready_descriptor, F_SETFD, 0);
  closefrom(ready_descriptor + 1);
  // For all programs the list ends at the first null; otherwise "--setup" follows the descriptor's
  // number.
  execl(path, path, std::to_string(ready_descriptor).c_str(), programs == Programs::all ? nullptr : "--setup",
        nullptr);
  // Standard error is the console file by now, and bring_up prints what was added to it. Ending
  // closes the pipe without an answer, which counts as not started.
  std::perror(path);
  _exit(1);
}

// "ok" once the node is up, the reason why it never came to be held, or nothing.
constexpr std::string_view ready_answer = "ok\n";

std::string read_to_end(const FileDescriptor& pipe) {
  std::string text;
  char chunk[256];
  // Reading gives 0 once all writers have closed the pipe. An interrupted read is tried again;
  // another error ends the loop with what has come so far.
  for (ssize_t got; (got = read(pipe.get(), chunk, sizeof chunk)) != 0;) {
    if (got > 0) text.append(chunk, static_cast<std::size_t>(got));
    if (got < 0 && errno != EINTR) break;
  }
  return text;
}

// The local names of the network that were to start with the node and have not.
std::vector<std::string> local_names_not_started() {
  if (!platform::attach()) system::require(rc::core_not_running, node_directory().string());
  // False for a null entry, which the chain of owners below relies on.
  const auto automatic = [](const DirectoryEntry* entry) {
    return entry && entry->status.has(Status::automatic) && !entry->status.has(Status::definition_removed);
  };
  std::vector<std::string> names;
  for (const DirectoryEntry* name : kernel::all_entries(Kind::network_name)) {
    const DirectoryEntry* adapter = name->owner;
    // A name counts as missing only if its adapter and the adapter's owner were to start by
    // themselves too. The order matters: adapter->owner is read after automatic(adapter) has ruled
    // out null.
    if (!name->status.has(Status::remote_partner) && !name->started() && automatic(name) &&
        automatic(adapter) && automatic(adapter->owner)) {
      // Copied as text, because the entries cannot be read after the detach.
      names.push_back(name->name.str());
    }
  }
  platform::detach();
  return names;
}

int report(std::string_view name, const char* done, Result result) {
  if (result == rc::timed_out)
    throw std::runtime_error(std::string(name) + ": no acknowledgement came in time.");
  system::require(result, name);
  std::cout << name << ' ' << done << '\n';
  return 0;
}

}  // namespace

// main sets the variable before it runs a verb; a path cannot be made from a null pointer.
fs::path node_directory() { return std::getenv(platform::node_variable); }

void require_node() {
  if (!fs::exists(node_directory() / system::settings_file)) {
    throw std::runtime_error("There is no node in " + node_directory().string() +
                             ". Make one with: qel init");
  }
}

void join_node(Resource& self) {
  require_node();
  system::require(self.open_unique("QEL"), node_directory().string());
}

void bring_up(Programs programs) {
  const fs::path console_path = node_directory() / "console.log";
  const FileDescriptor console(
      open(console_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, S_IRUSR | S_IWUSR));
  int ends[2];
  if (!console || pipe2(ends, O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), console_path);
  const FileDescriptor ready(ends[0]);
  // Taken before the fork, so that what this start adds can be told from older output in the same
  // file.
  const std::uintmax_t written_before = fs::file_size(console_path);

  const std::string path = supervisor_path();
  if (fork() == 0) become_supervisor(path.c_str(), console.get(), ends[1], programs);
  // While this process held its writing end, the pipe would never come to its end and the next
  // line would wait forever.
  close(ends[1]);
  const std::string answer = read_to_end(ready);
  // A supervisor that never held the node says why through the pipe alone; what the console has meanwhile
  // is another start's.
  if (!answer.empty() && answer != ready_answer)
    throw std::runtime_error(answer.substr(0, answer.find('\n')));
  // Any other answer has been thrown above, so one that is not empty is ready_answer.
  const bool up = !answer.empty();

  std::ifstream written(console_path);
  written.seekg(static_cast<std::streamoff>(written_before));
  // Printed for a successful start too: the message of start_node about missing names refers to
  // the reason above it.
  for (std::string text; std::getline(written, text);) std::cerr << text << '\n';
  if (!up) throw std::runtime_error("The node did not start.");
}

// Attaches first, because the supervisor's process number is kept in the node's memory. The
// descriptor keeps a later signal from reaching another process that has been given the same
// number.
FileDescriptor supervisor_process() {
  if (!platform::attach()) system::require(rc::core_not_running, node_directory().string());
  return FileDescriptor(
      static_cast<int>(syscall(SYS_pidfd_open, platform::process_id(platform::host_process), 0)));
}

bool has_ended(const FileDescriptor& process, Timeout wait) {
  if (!process) return false;
  pollfd ended{process.get(), POLLIN};
  const Deadline deadline(wait);
  int ready;
  // Each new try waits only for the time that remains, so signals do not lengthen the whole wait.
  while ((ready = poll(&ended, 1, deadline.remaining())) < 0 && errno == EINTR) {
  }
  return ready != 0;
}

void take_down() {
  const FileDescriptor process = supervisor_process();
  platform::detach();
  // A signal that cannot be sent leaves nothing to wait for.
  if (!process || syscall(SYS_pidfd_send_signal, process.get(), SIGTERM, nullptr, 0) != 0) return;
  has_ended(process, forever);
}

LoadedNode::LoadedNode() {
  require_node();
  // Works on the running node's own directory; host_ then stays empty.
  if (platform::attach()) return;
  const system::NodeSettings settings = system::read_node_settings(node_directory());
  // 16 MiB. The smaller of this and the node's own setting is used, as only definitions are loaded
  // here.
  constexpr std::size_t enough_for_definitions = 16 << 20;
  host_.emplace(node_directory(), std::min(settings.memory_size, enough_for_definitions), settings.settings);
  // The empty node has to exist before the configuration is loaded into it.
  kernel::format_node("");
  system::load_configuration();
}

// Looks into the directory, so a node must be joined or loaded before.
RESNAME typed_name(std::string_view name) {
  return !node_part(name).empty() || kernel::find_entry(name) ? canonical_name(name) : make_name(name);
}

void refuse_supervisor(const RESNAME& target) {
  if (!same_name(target.view(), system_name::supervisor)) return;
  throw std::runtime_error(std::string(target.view()) +
                           " is the node's supervisor, which is part of every node. qel stop alone stops the "
                           "node.");
}

int start_node(bool foreground) {
  require_node();
  if (platform::node_has_host(node_directory())) throw std::runtime_error("The node is running already.");
  if (foreground) {
    // This process turns into the supervisor, so SIGTERM reaches it directly; the call returns
    // only when it fails.
    execl(supervisor_path().c_str(), supervisor_path().c_str(), nullptr);
    throw std::system_error(errno, std::generic_category(), supervisor_path());
  }
  bring_up(Programs::all);
  std::cout << "Node " << this_node().view() << " is running.\n";
  // The node stays up without these names, but the command ends with 1 so that a script notices.
  const std::vector<std::string> missing = local_names_not_started();
  if (missing.empty()) return 0;
  std::string names;
  for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
  throw std::runtime_error("The node runs without " + names +
                           (missing.size() == 1 ? ", which" : ", which each") +
                           " could not start: the reason is above, and in the node's log.");
}

int stop_node() {
  require_node();
  const NodeName name = this_node();
  take_down();
  std::cout << "Node " << name.view() << " has stopped.\n";
  return 0;
}

int start_resource(const std::string& name, const std::string& text) {
  Resource self;
  join_node(self);
  const RESNAME target = typed_name(name);
  return report(target.view(), "has started.",
                self.start_resource(target.view(), text, acknowledgement_wait));
}

int stop_resource(const std::string& name) {
  Resource self;
  join_node(self);
  const RESNAME target = typed_name(name);
  // Comes before the request, so nothing has been asked of the node when the name is refused.
  refuse_supervisor(target);
  return report(target.view(), "has stopped.", self.stop_resource(target.view(), acknowledgement_wait));
}

}  // namespace qel::tool
