/*
 * Changes a directory entry's message queue so that a death midway leaves a chain that can still
 * be walked, and sorts out the blocks that a dead process held. Both insert and remove_after go
 * through link, which raises queue_changing and makes the one store that alters the chain, and
 * then through finish_change, which writes the counts and lowers the flag. A flag still raised
 * makes the constructor rebuild tail and length from the chain, and reclaim_blocks leans on this
 * when it looks for a block on its queue.
 */
#include "runtime/kernel/queue.h"

#include <algorithm>

#include "runtime/kernel/bare_requests.h"
#include "runtime/kernel/node_state.h"

namespace qel::kernel {

Queue::Queue(DirectoryEntry& entry) noexcept : entry_(entry), part_(queue_part(entry)) {
  if (entry.state->queue_changing == 0) return;
  std::size_t length = 0;
  part_.last = nullptr;
  for (MessageHeader* message = first(); message; message = after(message), ++length) part_.last = message;
  finish_change(length);
}

bool Queue::contains(const void* block) const noexcept {
  const MessageHeader* message = first();
  while (message && message != block) message = after(message);
  return message != nullptr;
}

void Queue::link(MessageHeader* previous, MessageHeader* message) noexcept {
  entry_.state->queue_changing = 1;
  // The flag must be up before the chain changes; the other way round, a death in between would
  // leave an old tail and length with nothing to show it.
  in_this_order();
  if (previous) {
    prefix_of(previous).next = message;
  } else {
    part_.first = message;
  }
  in_this_order();
}

void Queue::finish_change(std::size_t length) noexcept {
  entry_.state->queue_length = static_cast<std::uint32_t>(length);
  // The 16-bit count stops at its limit: with 70000 messages queue_length is 70000 and `waiting`
  // 65535.
  part_.waiting = static_cast<std::uint16_t>(std::min<std::size_t>(length, UINT16_MAX));
  if (part_.waiting > part_.most_waiting) part_.most_waiting = part_.waiting;
  in_this_order();
  entry_.state->queue_changing = 0;
}

void Queue::insert(MessageHeader* previous, MessageHeader* message) noexcept {
  BlockPrefix& prefix = prefix_of(message);
  // The new block points at its successor before anything points at it, so the store in link adds
  // it whole or not at all.
  prefix.next = previous ? after(previous) : first();
  prefix.queue = &entry_;
  link(previous, message);
  // Only once it is linked: a death between an earlier hand-over and the link would leave a block
  // that belongs to the node but is on no queue.
  prefix.hand_to(node_holder);
  if (!prefix.next) part_.last = message;
  finish_change(length() + 1);
  wake_readers_at_release();
}

// The view exists only while its maker holds the lock, which its constructor requires.
void Queue::wake_readers_at_release() noexcept QEL_UNCHECKED_LOCKING { entry_.lock.notify_all(); }

MessageHeader* Queue::remove_after(MessageHeader* previous) noexcept {
  MessageHeader* message = previous ? after(previous) : first();
  BlockPrefix& prefix = prefix_of(message);
  // Before the unlinking: after a death in between, the block is still on the chain and held by
  // the dead process, so reclaim_blocks can find it and give it back to the node.
  prefix.hand_to(platform::this_process());
  link(previous, after(message));
  prefix.queue = nullptr;
  // Unlinking leaves the block's own `next` alone, so null still tells that the tail was taken.
  if (!prefix.next) part_.last = previous;
  finish_change(length() - 1);
  return message;
}

void reclaim_blocks(ProcessNumber dead) {
  std::vector<void*> blocks = node_state().heap.blocks_held_by(dead);
  // File and disk-queue requests first, so that an answer that was being given is still there to be seen.
  std::stable_partition(blocks.begin(), blocks.end(), [dead](const void* block) {
    const ProcessNumber requester = prefix_of(block).requester;
    return requester != 0 && requester != dead;
  });
  for (void* block : blocks) {
    BlockPrefix& prefix = prefix_of(block);
    // A block that it was linking or unlinking when it died may be on the queue, or with its next reader.
    if (DirectoryEntry* entry = entry_at(prefix.queue)) {
      const Locked lock(entry->lock);
      if (prefix.held_by() == dead && Queue(*entry).contains(block)) prefix.hand_to(node_holder);
    }
    const Locked lock(node_state().bare_request_lock);
    // Looked at again under this lock, since the list is only a snapshot: the block may have been
    // freed since, or handed to the node just above.
    if (!node_state().heap.is_block(block) || prefix.held_by() != dead) continue;
    if (prefix.requester != 0 && prefix.requester != dead) {
      abandon_bare_request_held(block);
    } else {
      QEL_FREEMAIN(block);
    }
  }
}

}  // namespace qel::kernel
