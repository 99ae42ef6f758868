/*
 * Keeps the list of programs and message queues that want to be told of exceptions, filled once
 * from the directory and then changed by one directory event at a time. Both ways go through
 * follow, so the same conditions decide who is listed.
 */
#include "node/qelecr00/registrations.h"

#include <algorithm>

namespace qel::exceptions {

void Registrations::read_directory() {
  for (DirectoryEntry* entry : kernel::all_entries())
    follow(DirectoryEvent::defined, *entry, entry->status.get());
}

void Registrations::follow(DirectoryEvent event, DirectoryEntry& entry, Flags<Status> status) {
  const bool receiver = entry.kind == Kind::program || entry.kind == Kind::message_queue;
  const bool changed = receiver && (event == DirectoryEvent::updated || event == DirectoryEvent::redefined);
  const bool interested = receiver && status.has(exception_bits);
  const auto of_entry = [&entry](const Registration& one) { return one.entry.is_of_slot(entry); };
  const auto known = std::ranges::find_if(list_, of_entry);

  if (event == DirectoryEvent::deleted) {
    // All of them, since the slot will go to another resource.
    std::erase_if(list_, of_entry);
  } else if (changed && known != list_.end()) {
    known->mask = status;
    // The new status has none of the exception bits left, so the registration goes.
    if (!interested) list_.erase(known);
  } else if (interested && (changed || event == DirectoryEvent::defined)) {
    list_.push_back({kernel::EntryRef(entry), status});
  }
}

std::vector<RESNAME> Registrations::interested_in(Flags<Status> interest) const {
  std::vector<RESNAME> names;
  for (const auto& [kept, mask] : list_) {
    const DirectoryEntry* entry = kept.get();
    // A reference whose entry can no longer be had yields null and is passed over.
    if (mask.has(interest) && entry) names.push_back(entry->name);
  }
  return names;
}

}  // namespace qel::exceptions
