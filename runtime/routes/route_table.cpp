/*
 * Looks up routes in a shared table of sorted blocks, and replaces that table while others read
 * it. A search does not keep the route lock: RT_TABLE_HOLD counts the reader in, and
 * RT_TABLE_RELEASE counts it out and wakes a loader that waits. A new table is built with
 * RT_TABLE_CREATE and RT_TABLE_APPEND, and swap_route_table then puts it in place, waits for the
 * readers of the old one and frees that.
 */
#include <algorithm>
#include <mutex>
#include <utility>

#include "qel/memory.h"
#include "qel/nls.h"
#include "qel/routes.h"
#include "qel/segments.h"

namespace qel {
namespace {

// Bounds the wait in swap_route_table; when it runs out, the new table is already in place.
constexpr Timeout longest_wait_for_readers = 5'500;

// Compares the full width of a name, so `a` must point to NodeName::size() characters, padded with
// blanks if the name is shorter. Above zero means that `a` sorts behind `b`.
std::int16_t compare_names(const char* a, const NodeName& b) {
  return QEL_NCMP(a, 0, b.data(), 0, NodeName::size(), Comparison::collation);
}

// Gives the entry that `compare` says is equal, or with `following` the one behind it; a null key stands
// before the first entry.
template <class Compare>
Result search(RouteTableNumber number, const char* key, bool following, Compare compare, RouteEntry& found) {
  RouteTable* table = nullptr;
  if (const Result failure = RT_TABLE_HOLD(&table)) return failure;
  if (!table) return rc::no_route_table;
  // Counts this reader out on every return below.
  const std::unique_ptr<RouteTable, decltype(&RT_TABLE_RELEASE)> held(table, RT_TABLE_RELEASE);

  // Blocks whose last entry sorts before the key are passed over whole, and only one block is
  // searched by halving. With blocks {A, C} and {E}, key E passes the first block, while key B
  // stays in it, lands on C and is not found.
  const RouteBlock* block = table->tables[static_cast<int>(number)];
  std::size_t index = 0;
  if (key) {
    while (block && compare(block->entries().back()) > 0) block = block->next;
    if (!block) return rc::route_not_found;
    const auto entries = block->entries();
    // The block's last entry does not sort before the key, so the index found lies within the
    // block.
    index = std::ranges::partition_point(entries, [&](const RouteEntry& e) { return compare(e) > 0; }) -
            entries.begin();
    if (compare(entries[index]) != 0) return rc::route_not_found;
    // From C, at index 1 of {A, C}, the index becomes 2, the size, and the search moves to index 0
    // of the next block. Behind the last block this leaves null for the check below.
    if (following && ++index == entries.size()) block = block->next, index = 0;
  }
  if (!block) return rc::no_further_route;
  found = block->entries()[index];
  return rc::ok;
}

Result search_first(const char* key, bool following, RouteEntry& found) {
  const auto compare = [key](const RouteEntry& entry) { return compare_names(key, entry.name1); };
  return search(RouteTableNumber::first, key, following, compare, found);
}

Result search_second(const char* name1, const char* name2, bool following, RouteEntry& found) {
  const auto compare = [=](const RouteEntry& entry) { return RT_KEY2_CMP(name1, name2, &entry); };
  return search(RouteTableNumber::second, name1, following, compare, found);
}

}  // namespace

Result RT_TABLE_HOLD(RouteTable** table) noexcept {
  SharedDataSegment* shared = nullptr;
  if (const Result failure = QEL_GETDSEG(&shared)) return failure;
  // Pointer and count belong under one lock: between the two, a swap could find no readers and
  // free the table. With no table loaded the result is still ok and *table is null.
  const Locked lock(shared->route_lock);
  *table = shared->route_table;
  if (*table) ++(*table)->readers;
  return rc::ok;
}

void RT_TABLE_RELEASE(RouteTable* table) noexcept {
  Lock& route_lock = shared_data()->route_lock;
  const Locked lock(route_lock);
  if (--table->readers == 0) route_lock.notify_all();
}

Result RT_LOOKUP1(const char* key, RouteEntry* entry) noexcept { return search_first(key, false, *entry); }
Result RT_NEXT1(const char* key, RouteEntry* entry) noexcept { return search_first(key, true, *entry); }

Result RT_LOOKUP2(const char* name1, const char* name2, char* name3) noexcept {
  RouteEntry found;
  const Result result = search_second(name1, name2, false, found);
  // name3 gets no terminating null and is written only when a route was found.
  if (result == rc::ok) std::bit_cast<OriginRouteEntry>(found).name3.raw().copy(name3, NodeName::size());
  return result;
}

Result RT_NEXT2(const char* key, RouteEntry* entry) noexcept {
  // The key is two names back to back, the second at offset NodeName::size(). A null key must stay
  // null to mean the start of the table.
  return search_second(key, key ? key + NodeName::size() : nullptr, true, *entry);
}

std::int16_t RT_KEY2_CMP(const char* name1, const char* name2, const RouteEntry* entry) noexcept {
  const std::int16_t order = compare_names(name1, entry->name1);
  return order != 0 ? order : compare_names(name2, entry->name2);
}

Result RT_TABLE_CREATE(RouteTable** table) noexcept {
  return QEL_GETMAIN(MemoryKind::general, sizeof(RouteTable), reinterpret_cast<void**>(table));
}

// Adds the entries as one block at the end of the chain. A search relies on the order running on
// from block to block, so blocks must be appended in ascending order. An empty block is never
// made, because the search reads the last entry of each.
Result RT_TABLE_APPEND(RouteTable* table, const RouteEntry* entries, std::uint16_t count,
                       RouteTableNumber number) noexcept {
  if (count == 0) return rc::ok;
  RouteBlock* block = allocate<RouteBlock>(sizeof(RouteBlock) + count * sizeof(RouteEntry)).release();
  if (!block) return rc::no_memory;
  block->count = count;
  QEL_MOVDATA(block + 1, entries, count * sizeof(RouteEntry));
  Far<RouteBlock>* link = &table->tables[number != RouteTableNumber::first];
  while (*link) link = &(*link)->next;
  *link = block;
  return rc::ok;
}

Result swap_route_table(RouteTable* table) noexcept {
  SharedDataSegment* shared = nullptr;
  if (const Result failure = QEL_GETDSEG(&shared)) return failure;
  // Done while nobody else can reach the table, so that what readers find already belongs to the
  // node and not to the loading process.
  give_to_node(table);
  for (RouteBlock* block : table->tables) {
    for (; block; block = block->next) give_to_node(block);
  }
  Locked lock(shared->route_lock);
  RouteTable* const old = std::exchange(shared->route_table, table);
  const Deadline deadline(longest_wait_for_readers);
  // The count can only fall from here on, since RT_TABLE_HOLD now gives out the new table.
  while (old && old->readers != 0) {
    if (!shared->route_lock.wait(deadline)) return rc::old_route_table_in_use;
  }
  lock.unlock();
  return old ? RT_TABLE_DISCARD(old) : rc::ok;
}

Result RT_TABLE_DISCARD(RouteTable* table) noexcept {
  Result first_failure = rc::ok;
  // All three frees run, in this order, before the loop looks at a result, so one failure does not
  // keep the others from being tried. The table goes last because the chains are reached through
  // it.
  for (const Result result :
       {RT_TABLE_FREE(table->tables[0]), RT_TABLE_FREE(table->tables[1]), QEL_FREEMAIN(table)}) {
    if (first_failure == rc::ok) first_failure = result;
  }
  return first_failure;
}

Result RT_TABLE_FREE(RouteBlock* first) noexcept {
  while (first) {
    // The next pointer is read before its block is freed. A failure ends the walk and leaves the
    // rest of the chain as it is.
    if (const Result failure = QEL_FREEMAIN(std::exchange(first, first->next))) return failure;
  }
  return rc::ok;
}

}  // namespace qel
