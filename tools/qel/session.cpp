// `qel session [NAME]`: an operator session in this terminal.
#include <unistd.h>

#include <algorithm>

#include "operator/launch/launch.h"
#include "platform/files/paths.h"
#include "platform/windows/windows.h"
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
  if (running) return platform::attach_to_window(oi::window_title(session)) ? 0 : 1;
  const std::string starter = platform::installation_directory() + "/bin/qeloir02";
  execl(starter.c_str(), starter.c_str(), session.str().c_str(), nullptr);
  throw std::runtime_error("cannot run " + starter);
}

}  // namespace qel::tool
