// What QELIRR00 and QELIRR10 share: their log messages, and the order in which programs start and stop.
#pragma once

#include <map>
#include <vector>

#include "qel/system/msg.h"
#include "runtime/kernel/directory.h"

namespace qel::system {

// The programs that `wanted` accepts, by start order. Those of one group start, and stop, side by side.
template <class Test>
std::map<std::uint16_t, std::vector<DirectoryEntry*>> programs_in_order(Test wanted) {
  std::map<std::uint16_t, std::vector<DirectoryEntry*>> groups;
  for (DirectoryEntry* entry : kernel::all_entries(Kind::program)) {
    if (!wanted(*entry)) continue;
    // Everybody reports through the logger, and a program without a definition may use everybody.
    const std::uint16_t order = same_name(entry->name.view(), system_name::logger) ? 0
                                : entry->state->temporary
                                    ? UINT16_MAX
                                    : kernel::definition_of<ProgramDefinition>(*entry).start_order.get();
    groups[order].push_back(entry);
  }
  return groups;
}

}  // namespace qel::system
