/*
 * Holds the task's one slot table and binds it by finding the core and letting it fill the slots.
 */
#include "coproc/task/binding.h"

#include <cstring>

namespace qel::coproc {

SlotTable& slot_table() {
  static SlotTable table{};
  return table;
}

bool core_bound() { return slot_table()[static_cast<std::size_t>(Slot::initialize_only)] != nullptr; }

Result bind_core_services(ParameterBlock* block) {
  std::uint16_t core = 0;
  if (const Result failure = find_resident_core(core_signature, sizeof core_signature, core)) {
    // The search fails with a mailbox code; the block keeps its low byte, while the caller gets it
    // whole.
    block->result = failure & 0xFF;
    return failure;
  }
  const Result result = bind_slots(core, slot_table());
  block->result = result;
  return result;
}

}  // namespace qel::coproc
