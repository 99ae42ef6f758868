// Launching and purging, as far as the services and QELIRR00 share them.
#pragma once

#include <vector>

#include "runtime/services/routing.h"

namespace qel::services {

// True for a program that the node can launch now.
bool can_launch(const DirectoryEntry& entry) noexcept;
bool starts_on_demand(const DirectoryEntry& entry) noexcept;

// Has QELIRR00 launch the program, whose queue takes messages from now on.
void ask_for_launch(DirectoryEntry& entry) noexcept QEL_REQUIRES(entry.lock);

// A start message for the program that carries its configured start data; null when core memory is full.
Message configured_start(const DirectoryEntry& entry, std::string_view sender, StartData data) noexcept;

// From now until its purge, a start for the running program goes onto its queue, to be answered by the
// program, instead of being refused by the core.
void answer_further_starts(DirectoryEntry& entry) noexcept QEL_EXCLUDES(entry.lock);

// The core itself serves the start of a program, and the start and stop of a plain message queue.
bool is_core_command(const DirectoryEntry& entry, MessageType type) noexcept;
// Takes the message unless it fails.
Result serve_core_command(DirectoryEntry& entry, Message& command) noexcept QEL_EXCLUDES(entry.lock);

// What becomes of the messages on a queue that is purged.
struct PurgeTerms {
  // The program will be launched again if any are worth keeping, or in any case with `relaunch`.
  bool keep_messages = false;
  bool relaunch = false;
  // The requests that were waiting for the process end, even if other messages are kept.
  bool died = false;
  Result refusal = rc::not_running;
};

// Purges an entry with the lock that the caller hands over, and then refuses the messages that are not kept.
void purge_and_unlock(DirectoryEntry& entry, const PurgeTerms& terms) noexcept QEL_RELEASE(entry.lock);

}  // namespace qel::services
