// The disk queue, which keeps messages for resources that are not running.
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

}  // namespace qel
