/*
 * Hands out core memory as power-of-two runs of 64-byte units and merges freed blocks with their
 * buddies. The map byte of a block's first unit gives its order and whether it is used; free
 * blocks are also linked by order through their own first bytes. allocate() splits a listed block
 * down to the order it needs, and free() merges upwards again. Both work under a Change, while
 * is_block() and end_of_block_at() read the map without the lock.
 */
#include "runtime/kernel/heap.h"

#include <algorithm>
#include <mutex>

#if defined(QEL_POISON_CORE)
#include <sanitizer/asan_interface.h>
#endif

namespace qel::kernel {
namespace {

// With QEL_POISON_CORE the address sanitizer is told which bytes of the heap are in no block, so that using
// a block beyond its size, or after it was freed, is caught. A process has its own view of that, and so
// only one that uses core memory alone, as the fuzz targets do, may build with it.
void poison([[maybe_unused]] const std::byte* start, [[maybe_unused]] std::size_t length) {
#if defined(QEL_POISON_CORE)
  ASAN_POISON_MEMORY_REGION(start, length);
#endif
}

void unpoison([[maybe_unused]] const std::byte* start, [[maybe_unused]] std::size_t length) {
#if defined(QEL_POISON_CORE)
  ASAN_UNPOISON_MEMORY_REGION(start, length);
#endif
}

}  // namespace

// Holds the heap's lock, and mends the free lists if the previous holder died in the middle of a change.
class QEL_SCOPED_CAPABILITY Heap::Change {
 public:
  explicit Change(Heap& heap) QEL_ACQUIRE(heap.lock_) : heap_(heap), lock_(heap.lock_) {
    // Still set here means that the last holder died before its destructor ran. The lists may be
    // half linked and the count wrong, so the rebuild comes before anything reads them.
    if (heap_.changing_) heap_.rebuild_lists();
    heap_.changing_ = true;
    in_this_order();
  }
  ~Change() QEL_RELEASE() {
    in_this_order();
    heap_.changing_ = false;
  }

 private:
  Heap& heap_;
  Locked lock_;
};

void Heap::format(ByteSpan area) {
  constexpr std::size_t page = 4096;
  // Rounds the map up to whole pages: for an area of 1048576 bytes, 1048576 / 65 is 16131, the map
  // takes 16384 bytes, and 16128 units remain for it to cover.
  const std::size_t map_size = (area.size() / (unit_size + 1) + page) / page * page;
  map_ = reinterpret_cast<std::uint8_t*>(area.data());
  base_ = area.data() + map_size;
  units_ = static_cast<std::uint32_t>((area.size() - map_size) / unit_size);
  for (std::uint32_t unit = 0; unit < units_; unit += 1U << order_at(unit)) {
    // The largest power of two that still fits: 16128 units become blocks of 8192, 4096, 2048,
    // 1024, 512 and 256. With falling sizes, each block starts at a multiple of its own size,
    // which the buddy arithmetic needs.
    commit(unit, std::bit_width(units_ - unit) - 1);
  }
  rebuild_lists();
}

void Heap::commit(std::uint32_t unit, unsigned state) {
  in_this_order();
  __atomic_store_n(map_ + unit, static_cast<std::uint8_t>(state), __ATOMIC_RELAXED);
  in_this_order();
}

void Heap::rebuild_lists() {
  std::ranges::fill(first_free_, no_unit);
  used_units_ = 0;
  for (std::uint32_t unit = 0; unit < units_; unit += 1U << order_at(unit)) {
    if (used(unit)) {
      used_units_ += 1U << order_at(unit);
    } else {
      list(unit, order_at(unit));
    }
  }
}

void Heap::list(std::uint32_t unit, unsigned order) {
  links(unit) = {first_free_[order], no_unit};
  if (first_free_[order] != no_unit) links(first_free_[order]).previous = unit;
  first_free_[order] = unit;
}

void Heap::unlist(std::uint32_t unit, unsigned order) {
  const FreeLinks own = links(unit);
  (own.previous == no_unit ? first_free_[order] : links(own.previous).next) = own.next;
  if (own.next != no_unit) links(own.next).previous = own.previous;
}

void* Heap::allocate(std::size_t size, Urgency urgency) {
  if (size >= capacity()) return nullptr;
  // The order whose block holds prefix and request: 32 bytes give 63 / 64 = 0 and order 0, 33 give
  // 64 / 64 = 1 and order 1, 97 give 128 / 64 = 2 and order 2.
  const unsigned wanted = std::bit_width((size + sizeof(BlockPrefix) - 1) / unit_size);
  // Ordinary requests leave the last eighth, and logging the last sixteenth.
  const std::uint32_t kept_back = urgency == Urgency::vital ? 0
                                  : urgency == Urgency::log ? units_ / 16
                                                            : units_ / 8;

  const Change change(*this);
  if (used_units_ + (1U << wanted) > units_ - kept_back) return nullptr;
  unsigned order = wanted;
  while (order < orders && first_free_[order] == no_unit) ++order;
  if (order == orders) return nullptr;

  const std::uint32_t unit = first_free_[order];
  unlist(unit, order);
  while (order > wanted) {
    const std::uint32_t upper_half = unit + (1U << --order);
    // This byte still lies inside the larger block, where a walk of the map skips it. The next
    // store shrinks the lower half and so makes both halves appear at once.
    commit(upper_half, order);
    commit(unit, order);
    unpoison(address_of(upper_half), sizeof(BlockPrefix));
    list(upper_half, order);
  }
  const ProcessNumber self = platform::this_process();
  unpoison(address_of(unit), sizeof(BlockPrefix) + size);
  auto* prefix = new (address_of(unit)) BlockPrefix{static_cast<std::uint32_t>(size), self, self};
  // Comes after the prefix is filled in, so a block that the map calls used has a holder. A death
  // before this store leaves it free.
  commit(unit, order | used_bit);
  used_units_ += 1U << order;
  poison(address_of(unit) + sizeof(BlockPrefix) + size, (unit_size << order) - sizeof(BlockPrefix) - size);
  return prefix + 1;
}

bool Heap::free(const void* block) {
  const Change change(*this);
  if (!is_block(block)) return false;
  std::uint32_t unit = unit_at(block);
  unsigned order = order_at(unit);
  commit(unit, order);
  prefix_of(block).hand_to(node_holder);
  used_units_ -= 1U << order;
  for (;;) {
    const std::uint32_t buddy = unit ^ (1U << order);
    // The whole byte is compared, so a used or further split buddy ends the merging. Unit 5 of
    // order 0 with a free buddy 4 becomes unit 4 of order 1, whose buddy is 6. At the area's end
    // the buddy may not exist.
    if (buddy + (1U << order) > units_ || state(buddy) != order) break;
    unlist(buddy, order);
    unit = std::min(unit, buddy);
    commit(unit, ++order);
  }
  poison(address_of(unit) + sizeof(BlockPrefix), (unit_size << order) - sizeof(BlockPrefix));
  list(unit, order);
  return true;
}

std::uint32_t Heap::unit_at(const void* address) const {
  const std::uintptr_t offset =
      reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(base_.get());
  // An address below the base wraps round to a huge offset, so this one comparison rejects both
  // sides.
  return offset < capacity() ? static_cast<std::uint32_t>(offset / unit_size) : no_unit;
}

// Only free blocks merge, so a stale byte of the map inside a larger block never says "used".
bool Heap::is_block(const void* block) const {
  const std::uint32_t unit = unit_at(block);
  return unit != no_unit && used(unit) && block == address_of(unit) + sizeof(BlockPrefix);
}

// Rounds the unit down to each order's boundary until a used block of just that order starts
// there: unit 13 in a block of order 2 is found at 12. The end is that of the requested size, so
// an address in the unused tail gets an end before itself.
const std::byte* Heap::end_of_block_at(const void* address) const {
  const std::uint32_t unit = unit_at(address);
  if (unit == no_unit) return nullptr;
  for (unsigned order = 0; order < orders; ++order) {
    const std::uint32_t start = unit >> order << order;
    if (state(start) != (order | used_bit)) continue;
    const std::byte* block = address_of(start) + sizeof(BlockPrefix);
    return block + prefix_of(block).size;
  }
  return nullptr;
}

std::vector<void*> Heap::blocks_held_by(ProcessNumber process) {
  std::vector<void*> blocks;
  const Change change(*this);
  for (std::uint32_t unit = 0; unit < units_; unit += 1U << order_at(unit)) {
    void* block = address_of(unit) + sizeof(BlockPrefix);
    if (used(unit) && prefix_of(block).held_by() == process) blocks.push_back(block);
  }
  return blocks;
}

std::size_t Heap::in_use() {
  const Change change(*this);
  return std::size_t{used_units_} * unit_size;
}

}  // namespace qel::kernel
