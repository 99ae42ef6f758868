// The disk queue, which keeps messages for resources that are marked for it and are not running. Such a
// message is received with rc::from_disk_queue, and comes again at every start until it is deleted.
#pragma once

#include "qel/directory.h"

namespace qel {

enum class DiskQueueFunction : std::uint16_t { add = 1, read = 2, remove = 3, forward_all = 4 };

// What the core asks of QELDQR00: a block of class MessageClass::disk_queue_request.
struct DiskQueueRequest {
  U16 priority;
  Flags<MessageFlag> flags;
  Bytes<28> reserved_4;
  RESNAME resource;
  Bytes<1> resource_end;
  Field<DiskQueueFunction> function;
  Bytes<2> reserved_52;
  Event pending;
  Bytes<2> reserved_58;
  U16 record_number;
  Far<DirectoryEntry> destination;
  Far<void> data;
  U16 length;
  Bytes<2> reserved_72;
  U16 result;
};
QEL_ASSERT_SIZE(DiskQueueRequest, 76);
QEL_ASSERT_OFFSET(DiskQueueRequest, pending, 54);
QEL_ASSERT_OFFSET(DiskQueueRequest, data, 66);

extern "C" {
// Both delete a stored message that has been served, by the record number that came with it. The second
// waits only as long as its block says.
Result QEL_DQ_DELETE(std::uint16_t record_number) noexcept;
Result QEL_DEL_DISKQ(ParameterBlock* block, const std::uint16_t* record_number) noexcept;
// Makes a new message of a stored one, which is a core block as the record-file server returns it.
Result QEL_DQ_BLDMIX(const void* stored, MessageHeader** message) noexcept;
}

}  // namespace qel
