// The allocator of core memory, and the prefix that every block carries.
//
// It is a buddy allocator whose truth is a map of one byte per 64-byte unit. Every step changes that map
// with a single store, so it is sound wherever a process is killed; the free lists are rebuilt from it
// after such a death.
#pragma once

#include <vector>

#include "platform/core/node.h"
#include "qel/memory.h"
#include "qel/semaphores.h"

namespace qel {
struct DirectoryEntry;
}

namespace qel::kernel {

using platform::ProcessNumber;

// The holder of a block that belongs to the node, and of one that lies on a queue.
inline constexpr ProcessNumber node_holder = 0;

// Padded to 32 bytes, so that every block begins 32-aligned.
struct alignas(32) BlockPrefix {
  std::uint32_t size;
  ProcessNumber holder;
  ProcessNumber maker;
  // Waits for this file or disk-queue request to be completed.
  ProcessNumber requester;
  Far<void> next;
  // Set before the block is linked into a queue and until it is unlinked: see reclaim_blocks().
  Far<DirectoryEntry> queue;
  // Queued after the queue's reader had died, so not one of the requests that its death cancels.
  bool for_successor;
  // The header of a request from another node that the holder has yet to answer.
  bool owed_answer;

  // The holder changes under the lock of wherever the block is going, and the clean-up after a death reads
  // it under the heap's lock alone (Heap::blocks_held_by): so it is one word that is read and written in one
  // step. Who hands a block to a process that may be dying changes the holder before he looks at that
  // process, and the clean-up looks at its blocks only once the process is gone.
  ProcessNumber held_by() const { return __atomic_load_n(&holder, __ATOMIC_RELAXED); }
  void hand_to(ProcessNumber process) { __atomic_store_n(&holder, process, __ATOMIC_RELAXED); }
};
static_assert(sizeof(BlockPrefix) == 32);

inline BlockPrefix& prefix_of(const void* block) {
  return const_cast<BlockPrefix*>(static_cast<const BlockPrefix*>(block))[-1];
}

// Keeps the compiler from reordering the stores around it, for code that may be killed between them.
inline void in_this_order() { __atomic_signal_fence(__ATOMIC_SEQ_CST); }

// The last of core memory is kept back, so that a full node can still log, and after that still stop.
enum class Urgency { ordinary, log, vital };

class Heap {
 public:
  // `area` is zeroed and page-aligned.
  void format(ByteSpan area);

  // The block is not zeroed.
  void* allocate(std::size_t size, Urgency urgency);
  bool free(const void* block);

  bool is_block(const void* block) const;
  const std::byte* end_of_block_at(const void* address) const;
  std::vector<void*> blocks_held_by(ProcessNumber process);

  std::size_t capacity() const { return std::size_t{units_} * unit_size; }
  std::size_t in_use();
  // The same without waiting for the lock.
  std::size_t roughly_in_use() const { return __atomic_load_n(&used_units_, __ATOMIC_RELAXED) * unit_size; }
  Lock& lock() { return lock_; }

 private:
  static constexpr std::size_t unit_size = 64;
  static constexpr unsigned orders = 26;
  static constexpr std::uint8_t used_bit = 0x80;
  static constexpr std::uint32_t no_unit = UINT32_MAX;

  struct FreeLinks {
    std::uint32_t next, previous;
  };
  class Change;

  std::uint8_t state(std::uint32_t unit) const { return __atomic_load_n(map_ + unit, __ATOMIC_RELAXED); }
  void commit(std::uint32_t unit, unsigned state);
  unsigned order_at(std::uint32_t unit) const { return state(unit) & ~used_bit; }
  bool used(std::uint32_t unit) const { return (state(unit) & used_bit) != 0; }
  std::byte* address_of(std::uint32_t unit) const { return base_ + unit * unit_size; }
  std::uint32_t unit_at(const void* address) const;
  FreeLinks& links(std::uint32_t unit) const { return *reinterpret_cast<FreeLinks*>(address_of(unit)); }
  void list(std::uint32_t unit, unsigned order);
  void unlist(std::uint32_t unit, unsigned order);
  void rebuild_lists();

  Far<std::uint8_t> map_;
  Far<std::byte> base_;
  std::uint32_t units_;
  alignas(64) Lock lock_;
  bool changing_;
  std::uint32_t used_units_;
  std::uint32_t first_free_[orders];
};

// Null when core memory is full or no node is running. The block is not zeroed.
void* allocate_block(std::size_t size, Urgency urgency) noexcept;

}  // namespace qel::kernel
