// The message queue of a directory entry: a chain through the blocks' prefixes. Each change to the chain
// is one store; the tail and the length are counted again after a death in the middle of one.
#pragma once

#include "runtime/kernel/directory.h"

namespace qel::kernel {

inline bool has_queue(const DirectoryEntry& entry) { return layout_of(entry.kind)->has_queue(); }

// The queue outlives the live record: its part of the record's memory is kept while none hangs.
inline QueuePart& queue_part(const DirectoryEntry& entry) {
  return *reinterpret_cast<QueuePart*>(entry.state->record + layout_of(entry.kind)->queue);
}

// A view of one queue, for a caller that holds the entry's lock while it uses the view. File and disk-queue
// requests appear as messages of which only the class may be read.
class Queue {
 public:
  explicit Queue(DirectoryEntry& entry) noexcept QEL_REQUIRES(entry.lock);

  bool empty() const { return first() == nullptr; }
  std::size_t length() const { return entry_.state->queue_length; }
  MessageHeader* first() const { return part_.first; }
  static MessageHeader* after(const MessageHeader* message) {
    return static_cast<MessageHeader*>(prefix_of(message).next.get());
  }
  bool contains(const void* block) const noexcept;

  // The block passes to the queue, and the readers wake when the lock is released.
  void append(MessageHeader* message) noexcept { insert(part_.last, message); }
  void prepend(MessageHeader* message) noexcept { insert(nullptr, message); }
  // The block passes to the calling process. `previous` is the message before it, or null for the first.
  MessageHeader* remove_after(MessageHeader* previous) noexcept;

 private:
  void insert(MessageHeader* previous, MessageHeader* message) noexcept;
  void link(MessageHeader* previous, MessageHeader* message) noexcept;
  void finish_change(std::size_t length) noexcept;
  void wake_readers_at_release() noexcept;

  DirectoryEntry& entry_;
  QueuePart& part_;
};

// Frees the blocks that a dead process held. Those that it had already put on a queue, or not yet taken
// off, stay there, and the file and disk-queue requests that it was serving go back to their requesters.
void reclaim_blocks(ProcessNumber dead);

}  // namespace qel::kernel
