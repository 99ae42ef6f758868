// Core memory: blocks that every process of the node can reach. A block belongs to the process that
// allocated it or last took it from a queue, and comes back when that process ends.
#pragma once

#include <memory>

#include "qel/far.h"
#include "qel/results.h"

namespace qel {

// All kinds are served from the same shared memory.
enum class MemoryKind : std::uint16_t { message = 1, control = 2, general = 3 };

extern "C" {
// The block is zeroed and 16-aligned. The four bytes before it are free for its holder.
Result QEL_GETMAIN(MemoryKind kind, std::uint32_t size, void** block) noexcept;
// rc::not_a_block for anything but the start of an allocated block.
Result QEL_FREEMAIN(const void* block) noexcept;

void QEL_MOVDATA(void* target, const void* source, std::uint32_t length) noexcept;
void QEL_MEMSET(void* target, std::uint8_t value, std::uint32_t length) noexcept;
// Compares as memcmp does.
std::int16_t QEL_CMPSTRS(const void* a, const void* b, std::uint16_t length) noexcept;
// 1 when the pointer is null or the field holds only blanks and zero bytes, else 0.
std::uint16_t QELIP_ISBLANK(const void* field, std::uint16_t length) noexcept;
// Blank-filled to zero-ended text, and back. The first needs `length` + 1 bytes at `target`.
void QEL_BF_TO_NT(char* target, const char* source, std::uint16_t length) noexcept;
void QEL_NT_TO_BF(char* target, const char* source, std::uint16_t length) noexcept;
// The stubs' register saves, which have nothing to do on this platform.
void QEL_SREGS() noexcept;
void QEL_RREGS() noexcept;
}

// Whoever hangs a block in a shared structure first gives it to the node, so that it outlives them.
void give_to_node(const void* block) noexcept;

// The end of the allocated block that holds `address`; null when it lies in none.
const std::byte* block_end(const void* address) noexcept;

struct FreeBlock {
  void operator()(const void* block) const noexcept { QEL_FREEMAIN(block); }
};

// The scoped owner of a core block.
template <class T>
using CorePtr = std::unique_ptr<T, FreeBlock>;

// Null when core memory is full.
template <class T>
CorePtr<T> allocate(std::size_t size = sizeof(T)) noexcept {
  void* block = nullptr;
  if (size <= UINT32_MAX) QEL_GETMAIN(MemoryKind::general, static_cast<std::uint32_t>(size), &block);
  return CorePtr<T>(static_cast<T*>(block));
}

}  // namespace qel
