// Heaps of blocks named by 16-bit offsets, the desktop's task list and the profiles.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "qel/window_system.h"

namespace qel {
namespace {

// Offsets 0 and 65535 name no block.
constexpr std::size_t heap_room = 65536;
constexpr std::size_t first_offset = 2;
constexpr std::size_t granule = 2;

// The blocks are kept in order of their offsets; a new one takes the first gap that fits.
class Heap {
 public:
  std::byte* base() { return room_.get(); }

  HeapOffset allocate(std::size_t size) {
    size = std::max<std::size_t>((size + granule - 1) / granule * granule, granule);
    std::size_t at = first_offset;
    for (const auto& [offset, length] : blocks_) {
      if (offset - at >= size) break;
      at = offset + length;
    }
    if (at + size >= heap_room) return 0;
    blocks_[at] = size;
    std::fill_n(room_.get() + at, size, std::byte{0});
    return static_cast<HeapOffset>(at);
  }
  bool free(HeapOffset offset) { return blocks_.erase(offset) == 1; }
  bool holds(HeapOffset offset) const { return blocks_.contains(offset); }

 private:
  std::unique_ptr<std::byte[]> room_ = std::make_unique<std::byte[]>(heap_room);
  std::map<std::size_t, std::size_t> blocks_;
};

class Heaps {
 public:
  // Never destroyed: a library's exit routine gives its heap back when the process ends, after the
  // static objects may already be gone.
  static Heaps& instance() {
    static Heaps* heaps = new Heaps;
    return *heaps;
  }
  std::mutex mutex;
  std::map<HeapHandle, std::unique_ptr<Heap>> heaps;
  HeapHandle next = 1;
  std::map<SwitchHandle, SwitchControl> switch_entries;
  SwitchHandle next_entry = 1;

  Heap* find(HeapHandle handle) {
    const auto found = heaps.find(handle);
    return found == heaps.end() ? nullptr : found->second.get();
  }
};

}  // namespace

extern "C" {

HeapHandle WinCreateHeap(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                         std::uint16_t) noexcept {
  Heaps& all = Heaps::instance();
  std::scoped_lock hold(all.mutex);
  all.heaps[all.next] = std::make_unique<Heap>();
  return all.next++;
}

bool WinDestroyHeap(HeapHandle heap) noexcept {
  Heaps& all = Heaps::instance();
  std::scoped_lock hold(all.mutex);
  return all.heaps.erase(heap) == 1;
}

HeapOffset WinAllocMem(HeapHandle handle, std::uint16_t size) noexcept {
  Heaps& all = Heaps::instance();
  std::scoped_lock hold(all.mutex);
  Heap* heap = all.find(handle);
  return heap ? heap->allocate(size) : 0;
}

HeapOffset WinFreeMem(HeapHandle handle, HeapOffset block, std::uint16_t) noexcept {
  Heaps& all = Heaps::instance();
  std::scoped_lock hold(all.mutex);
  Heap* heap = all.find(handle);
  return heap && heap->free(block) ? 0 : block;
}

SwitchHandle WinAddSwitchEntry(const SwitchControl* entry) noexcept {
  if (!entry) return 0;
  Heaps& all = Heaps::instance();
  std::scoped_lock hold(all.mutex);
  all.switch_entries[all.next_entry] = *entry;
  return all.next_entry++;
}

std::uint16_t WinRemoveSwitchEntry(SwitchHandle entry) noexcept {
  Heaps& all = Heaps::instance();
  std::scoped_lock hold(all.mutex);
  return all.switch_entries.erase(entry) == 1 ? 0 : 1;
}

bool PrfWriteProfileData(ProfileHandle, const char*, const char*, const void*, std::uint32_t) noexcept {
  return true;
}

}  // extern "C"

namespace platform {

void* heap_address(HeapHandle handle, HeapOffset block) noexcept {
  Heaps& all = Heaps::instance();
  std::scoped_lock hold(all.mutex);
  Heap* heap = all.find(handle);
  return heap && heap->holds(block) ? heap->base() + block : nullptr;
}

}  // namespace platform

}  // namespace qel
