// The core's side of the disk queue.
//
// Messages for a resource that is marked for it are stored until the resource first looks at its queue.
// QELDQR00 then queues them all and marks the entry as caught up, after which messages go straight to it.
// Both happen on QELDQR00's one thread, so no message falls between the two or overtakes another.
#pragma once

#include "runtime/services/routing.h"

namespace qel::services {

// Whether this message for the entry is to be stored. A request never is: its sender waits, and must hear
// that nobody is there.
bool belongs_on_disk(const DirectoryEntry& entry, const MessageHeader& message) noexcept;
// Returns when the message is on the disk. Hold no entry's lock.
Result store_on_disk(DirectoryEntry& entry, const MessageHeader& message) noexcept QEL_EXCLUDES(entry.lock);

// Has the entry's stored messages queued, unless they have been. The lock is given up meanwhile.
void catch_up(DirectoryEntry& entry) noexcept QEL_REQUIRES(entry.lock);

}  // namespace qel::services
