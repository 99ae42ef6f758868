#include "operator/launch/launch.h"

#include <cstdlib>

#include "platform/core/node.h"

namespace qel::oi {

std::vector<DirectoryEntry*> all_sessions() {
  std::vector<DirectoryEntry*> sessions;
  for (DirectoryEntry* entry = nullptr; QEL_GETNEXT_RD(&entry, entry, nullptr, Kind::session) == rc::ok;) {
    sessions.push_back(entry);
  }
  return sessions;
}

bool holds_session(const DirectoryEntry& entry) {
  const SessionRecord* block = entry.live<SessionRecord>();
  return block && block->process == platform::this_process();
}

bool session_ends_node() { return std::getenv(ends_node_variable) != nullptr; }

std::string window_title(const RESNAME& session) {
  return is_embedded_session(session) ? "Brantle" : session.str();
}

std::vector<std::string> session_command(SessionRecord& block, std::string_view mode) {
  const OperatorSegment* settings = locate_segment<OperatorSegment>();
  const NodeSegment* node = locate_segment<NodeSegment>();
  const std::string dialog_directory = settings ? settings->dialog_directory.str() : "";
  return {"TRVRUN.EXE",
          dialog_directory + block.configuration.str() + ".CNF",
          "/A:" + dialog_directory + block.profile.str(),
          (node ? node->directory.str() : "") + "QELOIR01.EXE",
          std::to_string(Far<SessionRecord>(&block).value()),
          std::string(mode)};
}

}  // namespace qel::oi
