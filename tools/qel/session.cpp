// `qel session [NAME]`: an operator session in this terminal.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <iostream>

#include "operator/launch/launch.h"
#include "platform/files/paths.h"
#include "platform/processes/programs.h"
#include "platform/windows/windows.h"
#include "runtime/kernel/node_state.h"
#include "tools/qel/node_control.h"
#include "tools/qel/verbs.h"

namespace qel::tool {
namespace {

bool has_window(const DirectoryEntry& entry) {
  const SessionRecord* block = entry.live<SessionRecord>();
  return block && block->window != 0;
}

// A free session that is not meant to have a window of its own; else one that has; else any.
const DirectoryEntry& choose_session(const std::string& name) {
  std::vector<DirectoryEntry*> sessions = oi::all_sessions();
  if (!name.empty()) {
    const RESNAME wanted = typed_name(platform::upper_case(name));
    std::erase_if(sessions, [&](const DirectoryEntry* entry) { return entry->name != wanted; });
  }
  if (sessions.empty()) {
    throw std::runtime_error("There is no session " + (name.empty() ? "at all" : name) +
                             ". Define one in a [[session]] section.");
  }
  return **std::ranges::min_element(sessions, {}, [](const DirectoryEntry* entry) {
    return std::pair(entry->record || entry->status.has(Status::automatic), !has_window(*entry));
  });
}

// A session program learns of its node's end as soon as the supervisor's connection closes, which the
// supervisor's process outlives for a moment.
constexpr Timeout supervisor_end_wait = 60'000;

// Says so when the node has ended under the session; a node that was not stopped fails the command.
int tell_end(int exit_code, const platform::FileDescriptor& supervisor, const NodeName& node) {
  const bool lost = exit_code == oi::node_lost_exit_code;
  const bool ended = has_ended(supervisor, lost ? supervisor_end_wait : 0);
  const kernel::NodePhase phase = kernel::node_state().phase;
  const bool stopped = phase == kernel::NodePhase::stopping || phase == kernel::NodePhase::stopped;
  if (!stopped && !ended && !lost) return exit_code;
  if (!stopped) {
    throw std::runtime_error("Node " + std::string(node.view()) +
                             " has ended without being stopped. qel start starts it again.");
  }
  has_ended(supervisor, supervisor_end_wait);
  std::cout << "Node " << node.view() << " has stopped.\n";
  return lost ? 0 : exit_code;
}

}  // namespace

int open_session(const std::string& name) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    throw std::runtime_error("A session needs a terminal.");
  Resource self;
  join_node(self);
  const DirectoryEntry& entry = choose_session(name);
  const RESNAME session = entry.name;
  const bool running = has_window(entry);
  self.purge();
  // This process stays in the node, to read how the node ended.
  const platform::FileDescriptor supervisor = supervisor_process();
  const NodeName node = this_node();
  if (running)
    return tell_end(platform::attach_to_window(oi::window_title(session)) ? 0 : 1, supervisor, node);
  // Ctrl-C is for the session, and so is a hang-up.
  for (const int signal : {SIGINT, SIGQUIT}) std::signal(signal, SIG_IGN);
  platform::wait_through_hang_up();
  const std::string starter = platform::installation_directory() + "/bin/qeloir02";
  const std::optional<int> exit_code = platform::run_program({starter, session.str()});
  if (!exit_code) throw std::system_error(errno, std::generic_category(), "cannot run " + starter);
  return tell_end(*exit_code, supervisor, node);
}

}  // namespace qel::tool
