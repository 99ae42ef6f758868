// `qel status`. It takes no entry's lock and no core memory, so it works on a node that is stuck or full.
#include <algorithm>
#include <cstdio>

#include "runtime/kernel/directory.h"
#include "runtime/kernel/node_state.h"
#include "runtime/system/configuration/configuration.h"
#include "tools/qel/node_control.h"
#include "tools/qel/verbs.h"

namespace qel::tool {
namespace {

// The order of the checks matters. Aliases, remotes and groups have no state to show, and a queue
// is judged by its record alone, so neither gets as far as started(). No lock is held, so the
// answer is a momentary picture.
const char* state_of(const DirectoryEntry& entry) {
  if (entry.kind == Kind::alias || entry.kind == Kind::remote || entry.kind == Kind::group) return "-";
  if (entry.kind == Kind::keyed_queue || entry.kind == Kind::plain_queue)
    return entry.record ? "open" : "closed";
  if (entry.started()) return "running";
  // Past this check the entry has a record but is not started. With neither the stopping status
  // nor the temporary flag it shows as "starting".
  if (!entry.record) return entry.status.has(Status::on_demand) ? "on demand" : "stopped";
  if (entry.status.has(Status::stopping)) return "stopping";
  return entry.state->temporary ? "attached" : "starting";
}

}  // namespace

int show_status() {
  require_node();
  system::require(QEL_INIT(nullptr), node_directory().string());
  std::vector<DirectoryEntry*> entries = kernel::all_entries();
  // A removed definition stays in the list for as long as its entry has a record.
  std::erase_if(entries, [](const DirectoryEntry* entry) {
    return entry->status.has(Status::definition_removed) && !entry->record;
  });
  std::ranges::sort(entries, {}, [](const DirectoryEntry* entry) {
    return std::pair(entry->kind.get(), entry->name.raw());
  });

  // The heading and the rows share this format, so numbers are passed as text too, and "-" can
  // stand in their place.
  constexpr const char* line = "%-17s  %-13s  %-9s  %8s  %7s\n";
  std::printf(line, "NAME", "KIND", "STATE", "PROCESS", "WAITING");
  for (const DirectoryEntry* entry : entries) {
    const pid_t process = entry->kind == Kind::program ? platform::process_id(entry->state->process) : 0;
    const KindTraits& kind = *traits_of(entry->kind);
    std::printf(line, entry->name.str().c_str(), std::string(kind.plain_name).c_str(), state_of(*entry),
                process != 0 ? std::to_string(process).c_str() : "-",
                kind.layout.has_queue() ? std::to_string(entry->state->queue_length).c_str() : "-");
  }
  // Both divisions round down: 1536 bytes in use print as 1 KiB.
  const kernel::Heap& heap = kernel::node_state().heap;
  std::printf("\nNode %s: %zu of %zu KiB of core memory in use.\n", this_node().str().c_str(),
              heap.roughly_in_use() / 1024, heap.capacity() / 1024);
  return 0;
}

}  // namespace qel::tool
