#include "node/qelecr00/registrations.h"

#include <algorithm>

#include "runtime/kernel/directory.h"

namespace qel::exceptions {

void Registrations::read_directory() {
  for (const DirectoryEntry* entry : kernel::all_entries())
    follow(DirectoryEvent::defined, *entry, entry->status.get());
}

void Registrations::follow(DirectoryEvent event, const DirectoryEntry& entry, Flags<Status> status) {
  const bool receiver = entry.kind == Kind::program || entry.kind == Kind::message_queue;
  const bool changed = receiver && (event == DirectoryEvent::updated || event == DirectoryEvent::redefined);
  const bool interested = receiver && status.has(exception_bits);
  const auto known = std::ranges::find(list_, &entry, &Registration::entry);

  if (event == DirectoryEvent::deleted) {
    // All of them, since the slot will go to another resource.
    std::erase_if(list_, [&entry](const Registration& one) { return one.entry == &entry; });
  } else if (changed && known != list_.end()) {
    known->mask = status;
    if (!interested) list_.erase(known);
  } else if (interested && (changed || event == DirectoryEvent::defined)) {
    list_.push_back({&entry, status});
  }
}

std::vector<RESNAME> Registrations::interested_in(Flags<Status> interest) const {
  std::vector<RESNAME> names;
  for (const auto& [entry, mask] : list_) {
    if (mask.has(interest) && !entry->status.has(Status::slot_free)) names.push_back(entry->name);
  }
  return names;
}

}  // namespace qel::exceptions
