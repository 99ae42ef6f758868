// The request-block wrappers: each points the parameter block at the target's resource block, readies the
// block's work area for the kind of call, makes one core call and returns the block's result. They report
// nothing; the traced calls of calls.h and the alert handler stand on them.
#pragma once

#include "qel/alerts.h"
#include "qel/queues.h"

namespace qel::distribution {

extern "C" {

// The life-cycle calls need no more than the block.
Result CLM_INIT(ParameterBlock* block, ResourceBlock* target) noexcept;
// Becomes the resource that RESNAME names when that is set, else asks the core which this process is; the
// own name comes back in the core's form either way.
Result CLM_WHO_AM_I(ParameterBlock* block, ResourceBlock* target) noexcept;
Result CLM_START_RES(ParameterBlock* block, ResourceBlock* target) noexcept;
Result CLM_STOP_RES(ParameterBlock* block, ResourceBlock* target) noexcept;
Result CLM_PURGE_RES(ParameterBlock* block, ResourceBlock* target) noexcept;
// rc::not_purged when a message has arrived.
Result CLM_COND_PURGE(ParameterBlock* block, ResourceBlock* target) noexcept;
Result CLM_QUERY(ParameterBlock* block, ResourceBlock* target) noexcept;

// The third word is the result acknowledged.
Result CLM_START_ACK(ParameterBlock* block, ResourceBlock* target, std::uint16_t first, std::uint16_t second,
                     std::uint16_t result, std::uint16_t fourth, std::uint32_t value) noexcept;
Result CLM_STOP_ACK(ParameterBlock* block, ResourceBlock* target, std::uint16_t first, std::uint16_t second,
                    std::uint16_t result, std::uint16_t fourth, std::uint32_t value) noexcept;

Result CLM_SEND(ParameterBlock* block, ResourceBlock* target, std::uint32_t length,
                const void* message) noexcept;
// `sender` gets the sender's name (18 bytes) and may be null; `disk_queue_record`, if given, the record of
// a message from the disk queue. The data of a data message that came in transfer form are decoded by the
// template of the block's work area, when it names one.
Result CLM_RECEIVE(ParameterBlock* block, ResourceBlock* target, std::uint32_t buffer_size, void* buffer,
                   char* sender, std::uint16_t mode, std::uint16_t reserved, std::uint32_t value,
                   std::uint32_t* carried, std::uint16_t* disk_queue_record) noexcept;
// Hands the caller the exchange block, which lives until the caller frees it with delete: with time-out 0,
// QEL_QUERY later writes the answer's result into it.
Result CLM_SNDREC(ParameterBlock* block, ResourceBlock* target, std::uint32_t length, const void* message,
                  std::uint32_t buffer_size, void* buffer, SendReceiveBlock** exchange) noexcept;
Result CLM_REPLY(ParameterBlock* block, ResourceBlock* target, std::uint16_t result, std::uint32_t length,
                 const void* data) noexcept;
Result CLM_ALERT(ParameterBlock* block, ResourceBlock* target, const AlertBlock* alert) noexcept;

Result CLM_TQ_OPEN(ParameterBlock* block, ResourceBlock* target, std::uint32_t* handle,
                   std::uint16_t mode) noexcept;
Result CLM_TQ_CLOSE(ParameterBlock* block, ResourceBlock* target, std::uint32_t handle) noexcept;
// `hold` 1 keeps the record for this handle until it is rewritten, deleted or released. 401: none.
Result CLM_TQ_READ(ParameterBlock* block, ResourceBlock* target, std::uint32_t handle, std::uint32_t length,
                   void* record, std::uint32_t position, std::uint16_t key_length, void* key,
                   std::uint16_t hold) noexcept;
// The first record at or after the key.
Result CLM_TQ_GETNEXT(ParameterBlock* block, ResourceBlock* target, std::uint32_t handle,
                      std::uint32_t length, void* record, std::uint32_t position, std::uint16_t key_length,
                      void* key, std::uint16_t hold) noexcept;
Result CLM_TQ_WRITE(ParameterBlock* block, ResourceBlock* target, std::uint32_t handle, std::uint32_t length,
                    void* record) noexcept;
Result CLM_TQ_ADD(ParameterBlock* block, ResourceBlock* target, std::uint32_t handle, std::uint32_t length,
                  void* record) noexcept;
Result CLM_TQ_DELETE(ParameterBlock* block, ResourceBlock* target, std::uint32_t handle,
                     std::uint16_t key_length, const void* key) noexcept;
Result CLM_TQ_RELEASE(ParameterBlock* block, ResourceBlock* target, std::uint32_t handle,
                      std::uint16_t key_length, const void* key) noexcept;

}  // extern "C"

// What the wrappers share, for those of the same form that a program keeps for itself.

// Points the block at the target and both resource blocks at their own names.
void aim(ParameterBlock& block, ResourceBlock* target);
// The fields of a work area that each call sets anew.
void clear_counters(TemplateOptions& area);
// A queue call with {handle, length, record}, the block's work areas readied for it.
using RecordCall = Result (*)(ParameterBlock*, QueueData*) noexcept;
Result with_record(ParameterBlock* block, ResourceBlock* target, std::uint32_t handle, std::uint32_t length,
                   void* record, RecordCall call);

}  // namespace qel::distribution
