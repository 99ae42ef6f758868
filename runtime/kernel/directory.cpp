/*
 * Keeps the node's directory of named entries, a chain of blocks whose slots are reached by
 * walking the blocks or by name through hash buckets. insert_entry() and free_entry() change it
 * under the directory's lock, whereas walks and the first search by name read without it. An entry
 * is therefore filled in while its slot is marked free, and the mark is cleared last. Freed slots
 * stay in their bucket until insert_entry() uses them again.
 */
#include "runtime/kernel/directory.h"

#include <algorithm>

#include "runtime/kernel/node_state.h"

namespace qel::kernel {
namespace {

// One allocation: the block that the directory segment chains, with its entries and their states.
struct Storage {
  static constexpr std::uint16_t capacity = 56;
  DirectoryBlock block;
  alignas(16) DirectoryEntry entries[capacity];
  EntryState states[capacity];
};
static_assert(sizeof(Storage) + sizeof(BlockPrefix) <= 64 * 1024);

DirectorySegment& directory() { return *locate_segment<DirectorySegment>(); }

std::atomic<std::uint32_t>& bucket_of(const RESNAME& name) {
  return node_state().names[std::hash<std::string_view>()(name.raw()) % NodeState::name_buckets];
}

DirectoryEntry* entry_at(const std::atomic<std::uint32_t>& link) {
  return Far<DirectoryEntry>::from_value(link);
}

bool is_free(const DirectoryEntry& entry) { return entry.status.has(Status::slot_free); }

DirectoryEntry* search_bucket(const RESNAME& name) {
  for (DirectoryEntry* entry = entry_at(bucket_of(name)); entry;
       entry = entry_at(entry->state->next_in_bucket)) {
    // Free slots are still chained here under their old names, so they must be passed over.
    if (!is_free(*entry) && entry->name.raw() == name.raw()) return entry;
  }
  return nullptr;
}

// A slot stays in its bucket while it is free, and leaves it only to be used again.
void leave_bucket(DirectoryEntry& entry) {
  // Walks the links rather than the entries, so the head of the bucket needs no case of its own.
  // The entry keeps its own link, which lets a reader standing on it go on. A slot never used
  // before is not found, and nothing changes.
  for (auto* link = &bucket_of(entry.name); *link != 0; link = &entry_at(*link)->state->next_in_bucket) {
    if (entry_at(*link) != &entry) continue;
    *link = entry.state->next_in_bucket.load();
    return;
  }
}

DirectoryBlock* block_of(const DirectorySegment& segment, const void* address) {
  for (DirectoryBlock* block = segment.first_block; block; block = block->next) {
    const DirectoryEntry* first = block->entries;
    // Slots beyond handed_out do not count as part of the block, even if their memory exists.
    if (address >= first && address < first + block->handed_out) return block;
  }
  return nullptr;
}

void count_used(DirectoryBlock& block) {
  const DirectoryEntry* first = block.entries;
  // Counted afresh instead of adjusted, so an update that was cut short does not throw the number
  // off for good.
  block.used = block.handed_out - std::count_if(first, first + block.handed_out, is_free);
}

DirectoryBlock* new_block() {
  auto* storage = static_cast<Storage*>(allocate_block(sizeof(Storage), Urgency::log));
  if (!storage) return nullptr;
  // The block is zeroed and filled in before free_slot() links it into the chain, because readers
  // may follow that link at once.
  std::memset(static_cast<void*>(storage), 0, sizeof *storage);
  storage->block.capacity = Storage::capacity;
  storage->block.entries = storage->entries;
  give_to_node(storage);
  in_this_order();
  return &storage->block;
}

// A slot that is handed out and marked free.
DirectoryEntry* free_slot() {
  for (Far<DirectoryBlock>* link = &directory().first_block;; link = &(*link)->next) {
    // The end of the chain grows by a new block, and a failed allocation leaves the link null.
    if (!*link) *link = new_block();
    DirectoryBlock* block = *link;
    if (!block) return nullptr;
    DirectoryEntry* const first = block->entries;
    DirectoryEntry* const slot = std::find_if(first, first + block->handed_out, is_free);
    // The search covers handed-out slots. In a full block of 56 it ends at 56, which means trying
    // the next block; with 10 handed out and in use it ends at 10, which is the next fresh slot.
    if (slot == first + block->capacity) continue;
    if (slot == first + block->handed_out) {
      // Marked free and given its state before handed_out takes it in, since walks look at each
      // slot below that number without a lock.
      slot->status.set(Status::slot_free);
      slot->state = &reinterpret_cast<Storage*>(block)->states[block->handed_out];
      in_this_order();
      ++block->handed_out;
    }
    return slot;
  }
}

void store_values(DirectoryEntry& entry, const EntryValues& values) {
  entry.priority = values.priority;
  entry.owner = values.owner;
  entry.related = values.related;
  entry.coprocessor = values.coprocessor;
  entry.place = values.place;
  EntryState& state = *entry.state;
  state.temporary = values.temporary;
  const std::size_t length = copy_bytes(state.definition, values.definition);
  // Clears the tail, so that a shorter definition leaves nothing of a longer one behind.
  std::ranges::fill(ByteSpan(state.definition).subspan(length), std::byte{});
  // The mask leaves out the run-time bits, so redefining an entry does not disturb its present
  // condition.
  entry.status.merge(values.status, Flags<Status>::from_word(~run_time_bits.word()));
}

// No bucket leads to the entry yet, so nobody else reaches it or its lock.
void hang_record_of_unlisted(DirectoryEntry& entry) QEL_UNCHECKED_LOCKING { hang_record(entry); }

}  // namespace

DirectoryEntry* find_canonical(const RESNAME& name) noexcept {
  if (!platform::attach()) return nullptr;
  // A hit needs no lock. Only a miss is checked again, which makes looking up unknown names the
  // slower case.
  if (DirectoryEntry* entry = search_bucket(name)) return entry;
  // The search may have followed a slot into another bucket while that was being reused.
  const Locked lock(directory().head.lock);
  return search_bucket(name);
}

Result insert_entry(const EntryValues& values, DirectoryEntry*& entry) noexcept {
  if (!layout_of(values.kind)) return rc::wrong_kind;
  const RESNAME name = canonical_name(values.name.view());
  const Locked lock(directory().head.lock);
  // With rc::name_exists the caller gets the existing entry through this reference, with
  // rc::directory_full a null pointer.
  entry = search_bucket(name);
  if (entry) return rc::name_exists;
  entry = free_slot();
  if (!entry) return rc::directory_full;

  // First, while the slot is still free: whoever kept the entry that it held must not take this one for it.
  entry->state->generation.fetch_add(1);
  // Must come before the name is replaced, because the old name tells which bucket the slot is in.
  leave_bucket(*entry);
  entry->kind = values.kind;
  entry->name = name;
  entry->status.assign(Status::slot_free);
  store_values(*entry, values);
  std::ranges::fill(entry->state->record, std::byte{});
  if (values.kind == Kind::ui_definition) hang_record_of_unlisted(*entry);
  // The new entry points at the old head before the bucket points at the entry, so a search
  // without the lock finds the whole chain at any moment.
  entry->state->next_in_bucket = bucket_of(name).load();
  bucket_of(name) = Far<DirectoryEntry>(entry).value();
  // From here on searches and walks can see the entry, so everything they read must be in place by
  // now.
  entry->status.clear(Status::slot_free);
  count_used(*block_of(directory(), entry));
  return rc::ok;
}

void redefine_entry(DirectoryEntry& entry, const EntryValues& values) noexcept {
  // Takes the lock of the entry, not that of the directory: name, kind and bucket stay as they
  // are.
  const Locked lock(entry.lock);
  store_values(entry, values);
}

Result free_entry(DirectoryEntry& entry) noexcept {
  const Locked lock(directory().head.lock);
  const EntryState& state = *entry.state;
  // A ui_definition has had its record since insert_entry(), so the record says nothing about use
  // and started() is asked instead.
  const bool active = entry.kind == Kind::ui_definition ? entry.started() : entry.record != nullptr;
  if (active || state.launched != 0 || state.queue_length != 0) return rc::entry_in_use;
  // The slot will be used again, and whoever still pointed at it would reach a stranger.
  for (const DirectoryEntry* other = next_entry(nullptr); other; other = next_entry(other)) {
    if (other->owner == &entry || other->related == &entry) return rc::entry_in_use;
  }
  entry.record = nullptr;
  entry.status.set(Status::slot_free);
  count_used(*block_of(directory(), &entry));
  return rc::ok;
}

DirectoryEntry* next_entry(const DirectoryEntry* previous) noexcept {
  return find_entry_where([](const DirectoryEntry&) { return true; }, previous);
}

DirectoryEntry* find_entry_where(const std::function<bool(DirectoryEntry&)>& wanted,
                                 const DirectoryEntry* previous) noexcept {
  if (!platform::attach()) return nullptr;
  const DirectorySegment& segment = directory();
  DirectoryBlock* block = previous ? block_of(segment, previous) : segment.first_block.get();
  // Goes on behind the previous entry: after index 3 comes 4. A previous entry that lies in no
  // block ends the walk with null. Later blocks begin at 0.
  std::ptrdiff_t index = block && previous ? previous - block->entries.get() + 1 : 0;
  for (; block; block = block->next, index = 0) {
    for (DirectoryEntry* entries = block->entries; index < block->handed_out; ++index) {
      if (!is_free(entries[index]) && wanted(entries[index])) return &entries[index];
    }
  }
  return nullptr;
}

std::vector<DirectoryEntry*> all_entries(Kind kind) {
  std::vector<DirectoryEntry*> entries;
  find_entry_where([&](DirectoryEntry& entry) {
    if (kind == Kind::any || entry.kind == kind) entries.push_back(&entry);
    // Never accepting an entry makes the walk visit them all. The pointers lead into the directory
    // itself, so an entry may be freed while the list is still held.
    return false;
  });
  return entries;
}

bool is_directory_slot(const void* address) noexcept {
  const DirectoryBlock* block = platform::attach() ? block_of(directory(), address) : nullptr;
  if (!block) return false;
  const auto offset = static_cast<const std::byte*>(address) - bytes_of(*block->entries).data();
  // block_of() accepts any address within the slots, so one that points into the middle of an
  // entry is ruled out here. A free slot still counts.
  return offset % sizeof(DirectoryEntry) == 0;
}

}  // namespace qel::kernel
