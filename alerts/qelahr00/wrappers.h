// The alert handler's own request-block wrappers, of the same form as those of the distribution support
// library: each points the blocks at their names, readies the block's work area and makes one core call.
#pragma once

#include "qel/log.h"
#include "qel/printing.h"
#include "qel/queues.h"

namespace qel::alerts {

extern "C" {

// Makes the 80-byte log request of these fields, in this order, and gives QEL_LOG's result. `inserts` may
// be null; at most nine of them are taken.
Result CLM_LOG(std::uint16_t operation, std::uint16_t message, LogClass log_class, const char* resource,
               const char* origin, const char* destination, std::uint16_t reserved,
               std::uint16_t central_copy, std::uint16_t number, std::uint16_t insert_count,
               const Insert* inserts) noexcept;

// Prints `length` bytes of `data` on the printer that `printer` names; the block's result.
Result CLM_PRINT(ParameterBlock* block, ResourceBlock* printer, PrintState state, std::uint32_t length,
                 const void* data) noexcept;

// Adds `length` bytes of `data` to the end of the queue open under `handle`; the block's result.
Result CLM_TQ_ADDQ(ParameterBlock* block, ResourceBlock* queue, std::uint32_t handle, std::uint32_t length,
                   void* data) noexcept;

}  // extern "C"

}  // namespace qel::alerts
