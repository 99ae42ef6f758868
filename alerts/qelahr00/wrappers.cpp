/*
 * Packs plain arguments into the request and print blocks that the core calls take, and hands back
 * the result. Those blocks are local variables, filled anew for each call; the caller owns the
 * parameter block, the names and the data.
 */
#include "alerts/qelahr00/wrappers.h"

#include <algorithm>

#include "distribution/support/request_blocks.h"
#include "qel/core.h"
#include "qel/templates.h"

namespace qel::alerts {

extern "C" {

Result CLM_LOG(std::uint16_t operation, std::uint16_t message, LogClass log_class, const char* resource,
               const char* origin, const char* destination, std::uint16_t reserved,
               std::uint16_t central_copy, std::uint16_t number, std::uint16_t insert_count,
               const Insert* inserts) noexcept {
  LogRequest request{.operation = operation,
                     .message = message,
                     .log_class = log_class,
                     .resource = resource,
                     .origin = origin,
                     .destination = destination,
                     .reserved_18 = reserved,
                     .central_copy = central_copy,
                     .number = number,
                     .insert_count = inserts ? std::min<std::uint16_t>(insert_count, most_inserts) : 0};
  // With null inserts the count is already 0, so nothing is read from the pointer. The cap on the
  // count keeps the copy within the request's insert places.
  std::copy_n(inserts, request.insert_count.get(), request.inserts);
  return QEL_LOG(&request);
}

Result CLM_PRINT(ParameterBlock* block, ResourceBlock* printer, PrintState state, std::uint32_t length,
                 const void* data) noexcept {
  distribution::aim(*block, printer);
  // A block may come without a work area; then there are no counters to clear.
  if (TemplateOptions* area = block->work_area.get()) distribution::clear_counters(*area);
  const PrintBlock print{state, length, data};
  QEL_PRINT(block, &print);
  // The outcome is read from the block, where the core call leaves it.
  return block->result;
}

Result CLM_TQ_ADDQ(ParameterBlock* block, ResourceBlock* queue, std::uint32_t handle, std::uint32_t length,
                   void* data) noexcept {
  return distribution::with_record(block, queue, handle, length, data, QEL_TQ_ADDQ);
}

}  // extern "C"

}  // namespace qel::alerts
