/*
 * Hands out and takes back blocks of the node's heap, and offers small helpers for fields of bytes
 * and blank-filled text. Allocation attaches the process to the node first; freeing and looking up
 * a block's end check that the address lies in core memory before they ask the heap.
 */
#include <algorithm>

#include "qel/core.h"
#include "runtime/kernel/node_state.h"

namespace qel {

using kernel::node_state;

void* kernel::allocate_block(std::size_t size, Urgency urgency) noexcept {
  if (!platform::attach()) return nullptr;
  // A program that is being stopped may need memory to put its things away.
  if (urgency == Urgency::ordinary && node_state().phase == NodePhase::stopping) urgency = Urgency::log;
  return node_state().heap.allocate(size, urgency);
}

Result QEL_GETMAIN(MemoryKind, std::uint32_t size, void** block) noexcept {
  // Without a place for the result nothing is allocated, so no block is lost.
  if (!block) return rc::bad_argument;
  *block = kernel::allocate_block(size, kernel::Urgency::ordinary);
  // Null has two causes, and asking again whether the process is attached tells them apart.
  if (!*block) return platform::attach() ? rc::no_memory : rc::core_not_running;
  std::memset(*block, 0, size);
  return rc::ok;
}

Result QEL_FREEMAIN(const void* block) noexcept {
  return in_core_memory(block) && node_state().heap.free(block) ? rc::ok : rc::not_a_block;
}

// From then on the block is no longer among those reclaimed when this process dies.
void give_to_node(const void* block) noexcept { kernel::prefix_of(block).hand_to(kernel::node_holder); }

const std::byte* block_end(const void* address) noexcept {
  return in_core_memory(address) ? node_state().heap.end_of_block_at(address) : nullptr;
}

// The maker, which may differ from the present holder.
std::uint32_t sending_process(const void* message) noexcept { return kernel::prefix_of(message).maker; }

void QEL_MOVDATA(void* target, const void* source, std::uint32_t length) noexcept {
  if (length != 0) std::memmove(target, source, length);
}

void QEL_MEMSET(void* target, std::uint8_t value, std::uint32_t length) noexcept {
  if (length != 0) std::memset(target, value, length);
}

std::int16_t QEL_CMPSTRS(const void* a, const void* b, std::uint16_t length) noexcept {
  const int order = length == 0 ? 0 : std::memcmp(a, b, length);
  // Reduced to -1, 0 or 1 before narrowing: 65536 cut to 16 bits would read as equal.
  return static_cast<std::int16_t>((order > 0) - (order < 0));
}

std::uint16_t QELIP_ISBLANK(const void* field, std::uint16_t length) noexcept {
  // A null field counts as blank, and so does one of length 0.
  if (!field) return 1;
  const auto* bytes = static_cast<const char*>(field);
  return std::all_of(bytes, bytes + length, [](char c) { return c == ' ' || c == '\0'; }) ? 1 : 0;
}

void QEL_BF_TO_NT(char* target, const char* source, std::uint16_t length) noexcept {
  const std::size_t kept = significant({source, strnlen(source, length)}).size();
  std::memmove(target, source, kept);
  // The target needs length + 1 bytes, for a full field is kept whole.
  target[kept] = '\0';
}

void QEL_NT_TO_BF(char* target, const char* source, std::uint16_t length) noexcept {
  const std::size_t kept = strnlen(source, length);
  std::memmove(target, source, kept);
  // "AB" with length 5 becomes "AB" and three blanks, without a terminator.
  std::memset(target + kept, ' ', length - kept);
}

void QEL_SREGS() noexcept {}
void QEL_RREGS() noexcept {}

}  // namespace qel
