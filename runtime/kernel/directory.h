// The resource directory: making, finding and walking entries, and their live records.
//
// Finding and walking take no lock. Lock order: an entry's lock, then the directory's.
#pragma once

#include <atomic>
#include <functional>

#include "qel/control_blocks.h"
#include "runtime/kernel/heap.h"

namespace qel::kernel {

// What the core keeps beside each entry. It is guarded by the entry's lock and, like the entry, never freed.
struct EntryState {
  std::atomic<std::uint32_t> next_in_bucket;
  // Counts the entries that the slot has held. It grows while the slot is free, before a new entry is
  // written there, so that one who kept the old entry can tell (see EntryRef).
  std::atomic<std::uint32_t> generation;

  // The process that is this program, or that started this control block. 0 after a purge.
  std::atomic<ProcessNumber> process;
  // The process that the node launched for this program, until it has ended, purged or not.
  std::atomic<ProcessNumber> launched;
  // Tells QELIRR00 to launch the program as soon as `launched` is 0.
  std::atomic<bool> launch_wanted;
  // Made by QEL_INITIALIZE_RES for a name without a definition; it goes with its process.
  bool temporary;
  // The program has taken nothing but its start since a message had it launched.
  bool demand_unserved;
  // The program has accepted its start since the node last launched it.
  bool start_accepted;
  // The running program answers a further start itself (services::answer_further_starts).
  bool answers_starts;
  // The disk queue has handed over what it kept for this resource, which now gets its messages directly.
  std::atomic<bool> caught_up;
  // Who still waits for the program to acknowledge its start.
  RESNAME starter;

  // Of a transaction queue. Its server holds the gate while it serves a request, and so does a maintenance
  // program that works on the open queue; the server then sees `maintenances` changed and reopens the files.
  // Lock order: the gate, then the entry's lock.
  alignas(4) Lock gate;
  std::uint32_t maintenances;

  // Not 0 while the queue's links are being changed.
  std::uint32_t queue_changing;
  std::uint32_t queue_length;
  std::uint32_t wake_ups;

  alignas(16) std::byte definition[widest_record];
  alignas(16) std::byte record[widest_record];
};

// What an entry is made from; the entry's other fields are the running node's.
struct EntryValues {
  Kind kind = Kind::any;
  Flags<Status> status;
  RESNAME name;
  std::uint16_t priority = ordinary_priority;
  DirectoryEntry* owner = nullptr;
  DirectoryEntry* related = nullptr;
  std::uint16_t coprocessor = 0;
  Place place = Place::node;
  ByteView definition;  // the kind's file record
  bool temporary = false;
};

// rc::name_exists (with that entry in `entry`), or rc::directory_full when core memory is.
Result insert_entry(const EntryValues& values, DirectoryEntry*& entry) noexcept;
// Gives an entry new values of the same kind. Its record, its lock and its run-time status bits stay.
void redefine_entry(DirectoryEntry& entry, const EntryValues& values) noexcept QEL_EXCLUDES(entry.lock);
// rc::entry_in_use while it has a live record, or another entry depends on it.
Result free_entry(DirectoryEntry& entry) noexcept QEL_REQUIRES(entry.lock);

// `name` must be in canonical form.
DirectoryEntry* find_canonical(const RESNAME& name) noexcept;
inline DirectoryEntry* find_entry(std::string_view name) noexcept {
  return find_canonical(canonical_name(name));
}

// How far an alias is followed: a message's route follows a chain of them, and a look-up that its service
// fixes to one alias follows one.
inline constexpr int whole_alias_chain = 8;
inline constexpr int one_alias = 1;

// The entry that `entry` stands for, after at most `most_aliases` aliases; still an alias when the chain is
// longer. Null when `entry` is null or an alias on the way names nothing.
inline DirectoryEntry* follow_alias(DirectoryEntry* entry, int most_aliases) noexcept {
  for (int step = 0; entry && entry->kind == Kind::alias && step < most_aliases; ++step) entry = entry->owner;
  return entry;
}
inline const DirectoryEntry* follow_alias(const DirectoryEntry* entry, int most_aliases) noexcept {
  return follow_alias(const_cast<DirectoryEntry*>(entry), most_aliases);
}

// In a stable order; null `previous` gives the first, and null comes after the last.
DirectoryEntry* next_entry(const DirectoryEntry* previous) noexcept;
// The first entry after `previous`, in that order, for which `wanted` is true. It finds its place once, where
// a walk with next_entry() finds it again at every step: senders look for partners this way.
DirectoryEntry* find_entry_where(const std::function<bool(DirectoryEntry&)>& wanted,
                                 const DirectoryEntry* previous = nullptr) noexcept;
std::vector<DirectoryEntry*> all_entries(Kind kind = Kind::any);
// True for the address of a slot that has held an entry, even if it is free now.
bool is_directory_slot(const void* address) noexcept;
// The slot at an address that a message or a block carries, or null when it leads to none. It may be free,
// or hold another entry than the one meant when the pointer was written.
inline DirectoryEntry* entry_at(const void* address) noexcept {
  return is_directory_slot(address) ? static_cast<DirectoryEntry*>(const_cast<void*>(address)) : nullptr;
}

template <class Definition>
const Definition& definition_of(const DirectoryEntry& entry) {
  return *reinterpret_cast<const Definition*>(entry.state->definition);
}

// Builds the live record afresh from the definition and hangs it at the entry. The queue part is kept.
void hang_record(DirectoryEntry& entry) noexcept QEL_REQUIRES(entry.lock);

}  // namespace qel::kernel
