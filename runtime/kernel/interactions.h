// Requests in flight. Their interaction control blocks lie in a fixed table, so that any process may look
// at one without a lock; an answer is stored under the lock of the requester's entry.
#pragma once

#include <atomic>
#include <functional>

#include "runtime/kernel/directory.h"

namespace qel::kernel {

struct alignas(32) Interaction {
  ICB icb;
  std::atomic<ProcessNumber> requester;  // 0: the slot is free
  // The sequence number in the upper half, and in the lower the process that took the request from a
  // queue: 0 while it lies on one. That process's death cancels the request.
  std::atomic<std::uint64_t> whereabouts;
  Far<DirectoryEntry> caller;
  // For a request to another node: that node, and the partner through which it went.
  NodeName far_node;
  NodeName next_hop;
};

struct Interactions {
  static constexpr std::size_t capacity = 2048;
  std::atomic<std::uint32_t> high_water;
  // Where a sequence number was last found.
  std::atomic<std::uint16_t> hints[capacity];
  Interaction slots[capacity];
};

// The entry whose lock guards the requests of `caller`: itself if it has a queue, else its owner's.
DirectoryEntry& home_of(DirectoryEntry& caller) noexcept;

std::uint32_t next_sequence() noexcept;

// A request of `caller`, listed at its home. Null when the table is full.
ICB* create_icb(DirectoryEntry& caller, MessageType type, std::uint32_t sequence) noexcept
    QEL_REQUIRES(home_of(caller).lock);
// The entry whose request it is; null once the request is deleted.
DirectoryEntry* requester_of(const ICB& icb) noexcept;
// Deletes a request of `caller`. Returns the answer if one has arrived, and leaves it as it is: a requester
// that builds its requests itself may have freed it already, and a block that is still there stays with its
// holder.
MessageHeader* delete_icb(DirectoryEntry& caller, ICB& icb) noexcept QEL_REQUIRES(home_of(caller).lock);
// The same for a requester that has not looked at the answer: it is now held by the calling process, which
// frees it.
MessageHeader* take_answer_and_delete(DirectoryEntry& caller, ICB& icb) noexcept
    QEL_REQUIRES(home_of(caller).lock);

// This process's open request of that number, or null.
ICB* find_own_icb(const DirectoryEntry& caller, std::uint32_t sequence) noexcept;

// Gives `answer` to the request that its destination has open under its sequence number. With number 0
// any open request of the answer's type will do. False, and the block stays the caller's, without one.
bool complete_request(MessageHeader* answer) noexcept;
// Ends that request with `result` and no answer; false when there is none.
bool cancel_request(const RESNAME& requester, std::uint32_t sequence, Result result) noexcept;

// Keep track of who has a request; for other messages they do nothing. Call the first after linking the
// message and the second before unlinking it.
void note_queued(MessageHeader& message) noexcept;
void note_taken(const MessageHeader& message) noexcept;

// Cancels the requests that a transport has sent to that node, or through it, and that are still open.
void cancel_requests_to_node(const NodeName& node) noexcept;
void cancel_requests_taken_by(ProcessNumber dead) noexcept;
// Call before reclaim_blocks(), which frees the answers that they had got.
void delete_requests_of(ProcessNumber dead) noexcept;
// Gives the requesters the answers that `dead` had stored for them but not yet handed over. Call before
// reclaim_blocks(), which would free them.
void hand_over_answers_of(ProcessNumber dead) noexcept;

}  // namespace qel::kernel
