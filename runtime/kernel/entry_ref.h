// Directory entries that a process keeps beyond the moment it found them.
//
// A slot of the directory is never given back to core memory, but it can be freed and handed to another
// resource at any time, by any process. An EntryRef remembers which entry its slot held, by the slot's
// generation, and gives null once that entry is gone. It is as good as the moment it was taken: take it of an
// entry that is known to be the one meant, one just found or made, or whose lock is held.
//
// A pointer that a message or a shared record carries has no room for a generation: entry_at() tells whether
// it leads to a slot at all, and whoever follows it checks under the entry's lock what it needs.
#pragma once

#include <array>

#include "runtime/kernel/directory.h"

namespace qel::kernel {

class EntryRef {
 public:
  EntryRef() = default;
  explicit EntryRef(DirectoryEntry& entry) noexcept : entry_(&entry), generation_(entry.state->generation) {}

  // Null once the slot is free or holds another entry. Kept as an offset, so that it is still safe to ask
  // after this process has joined its node anew.
  DirectoryEntry* get() const noexcept {
    DirectoryEntry* entry = entry_at(entry_.shared());
    // The status first: a slot that is in use again has its new generation already.
    if (!entry || entry->status.has(Status::slot_free)) return nullptr;
    return entry->state->generation == generation_ ? entry : nullptr;
  }
  // Whether it was taken of the entry in that slot, gone or not.
  bool is_of_slot(const DirectoryEntry& entry) const noexcept { return entry_.get() == &entry; }

 private:
  Far<DirectoryEntry> entry_;
  std::uint32_t generation_ = 0;
};

// The few entries that a costly search found last, for a caller that asks for the same ones over and over.
// One whose slot has changed hands since is never given; `wanted` decides whether a kept one still serves.
template <std::size_t capacity>
class EntryCache {
 public:
  template <class Wanted>
  DirectoryEntry* find(const Wanted& wanted) const {
    for (const EntryRef& kept : kept_) {
      if (DirectoryEntry* entry = kept.get(); entry && wanted(*entry)) return entry;
    }
    return nullptr;
  }

  // In place of the one kept longest.
  void keep(DirectoryEntry& entry) noexcept { kept_[next_++ % capacity] = EntryRef(entry); }

 private:
  std::array<EntryRef, capacity> kept_{};
  std::size_t next_ = 0;
};

}  // namespace qel::kernel
