// Transaction queues (QELCLS01). A keyed queue is a table of elements under a unique key 0 and up to five
// alternate keys; a plain queue is a list. The parameter block's target names the queue. A change that has
// been answered is on the disk.
//
// Keys compare as unsigned bytes. Keys and elements that are too short are filled with zero bytes, and a read
// copies no more than the buffer holds. OpenQueue, at the end, wraps the calls for programs written in C++.
#pragma once

#include "qel/queue_definition.h"

namespace qel {

struct QueueHandle {
  U32 handle;
};

struct QueueOpen {
  U32 handle;  // returned
  U16 mode;    // 0 and 1 are alike: nobody opens a queue for himself alone
};

// An element to be stored, or the buffer for one.
struct QueueData {
  U32 handle;
  U32 length;
  Far<void> data;
};

struct QueueKey {
  U32 handle;
  U16 key_length;
  Far<const void> key;
};

struct QueueRead {
  U32 handle;
  U32 length;
  Far<void> buffer;
  Far<const char> index;  // the name of an alternate key; null for key 0
  U16 key_length;
  Far<void> key;
  U16 hold;  // 1: the element is this handle's until it is rewritten, deleted or released
};
QEL_ASSERT_SIZE(QueueRead, 24);

// By key 0 it reads the element after the key, which it then replaces; with `first`, the one at or after
// it. By an alternate key it reads those that are equal to the key, one after the other.
struct QueueReadNext {
  QueueRead read;
  U16 first;
};

struct QueueSegmentAccess {
  U32 handle;
  U32 length;
  Far<void> data;
  U16 key_length;
  Far<const void> key;
  U32 offset;
};
QEL_ASSERT_SIZE(QueueSegmentAccess, 22);

struct QueueCount {
  U32 handle;
  U32 count;              // returned
  Far<const char> index;  // not null: counts only the elements that have this value of that key
  U16 key_length;
  Far<const void> key;
};

// A count that is returned, or a position, which counts from 1.
struct QueueNumber {
  U32 handle;
  U32 number;
};

struct QueueNextEntry {
  QueueData buffer;
  U16 first;
};

struct QueueInsertion {
  QueueData entry;
  U32 position;
};

struct QueueInformation {
  U16 open;  // 1: also opens the queue
  U32 handle;
  Bytes<2> reserved_6;
  QueueDefinition definition;
  Bytes<8> reserved_338;
};
QEL_ASSERT_SIZE(QueueInformation, 346);

namespace lock_type {
inline constexpr std::string_view open = "1";
inline constexpr std::string_view element_held = "2";
inline constexpr std::string_view queue_locked = "3";
inline constexpr std::string_view locked_and_held = "4";
}  // namespace lock_type

struct QueueUser {
  U32 handle;
  RESNAME resource;
  NodeName node;
  Text<17> lock_type;  // zero-ended
  Bytes<4> reserved_46;
};
QEL_ASSERT_SIZE(QueueUser, 50);

enum class QueueState : std::uint16_t { available = 10, locked = 11 };

struct QueueUserList {
  U16 count;
  Field<QueueState> state;
  Far<QueueUser> users;
  Far<void> block;  // holds the users; the caller frees it
  Bytes<30> reserved_12;
};
QEL_ASSERT_SIZE(QueueUserList, 42);

enum class LockFix : std::uint16_t { close_handle = 'B', drop_hold = 'I', drop_queue_lock = 'L' };

struct QueueLockFix {
  Field<LockFix> fix;
  QueueUser user;
  Bytes<30> reserved_52;
};
QEL_ASSERT_SIZE(QueueLockFix, 82);

extern "C" {

Result QEL_TQ_OPEN(ParameterBlock* block, QueueOpen* record) noexcept;
Result QEL_TQ_CLOSE(ParameterBlock* block, QueueHandle* record) noexcept;
// Needs no handle. rc::unknown_caller for a name that this node does not know.
Result QEL_TQ_INFO(ParameterBlock* block, QueueInformation* record) noexcept;
Result QEL_TQ_LOCK(ParameterBlock* block, QueueHandle* record) noexcept;
Result QEL_TQ_UNLOCK(ParameterBlock* block, QueueHandle* record) noexcept;
// Empties the queue.
Result QEL_TQ_RESET(ParameterBlock* block, QueueHandle* record) noexcept;
Result QEL_TQ_COUNT(ParameterBlock* block, QueueCount* record) noexcept;

// ---- Keyed queues. A handle holds one element at most. ----

Result QEL_TQ_ADD(ParameterBlock* block, QueueData* record) noexcept;
// Rewrites the element that the handle holds, and ends the hold.
Result QEL_TQ_WRITE(ParameterBlock* block, QueueData* record) noexcept;
Result QEL_TQ_READ(ParameterBlock* block, QueueRead* record) noexcept;
Result QEL_TQ_GETNEXT(ParameterBlock* block, QueueReadNext* record) noexcept;
Result QEL_TQ_DELETE(ParameterBlock* block, QueueKey* record) noexcept;
// Without a key it releases whatever the handle holds.
Result QEL_TQ_RELEASE(ParameterBlock* block, QueueKey* record) noexcept;
Result QEL_TQ_READSEG(ParameterBlock* block, QueueSegmentAccess* record) noexcept;
Result QEL_TQ_WRITESEG(ParameterBlock* block, QueueSegmentAccess* record) noexcept;

// ---- Plain queues ----

Result QEL_TQ_ADDQ(ParameterBlock* block, QueueData* record) noexcept;
Result QEL_TQ_INSERTQ(ParameterBlock* block, QueueInsertion* record) noexcept;
// Takes the first entry off.
Result QEL_TQ_GETQ(ParameterBlock* block, QueueData* record) noexcept;
Result QEL_TQ_GETNEXTQ(ParameterBlock* block, QueueNextEntry* record) noexcept;
Result QEL_TQ_DELETEQ(ParameterBlock* block, QueueNumber* record) noexcept;
Result QEL_TQ_COUNTQ(ParameterBlock* block, QueueNumber* record) noexcept;

// ---- For an administrator. Without the block's `answer_wanted` they return once the request is queued. ----

Result QEL_TQ_LSTUSR(ParameterBlock* block, QueueUserList* record) noexcept;
Result QEL_TQ_FIXLOCK(ParameterBlock* block, QueueLockFix* record) noexcept;

}  // extern "C"

// A request that gives this has lost its handle, and any hold with it, as when the queue server has started
// again: the queue can be opened anew.
inline bool handle_lost(Result result) { return result == rc::queue_not_open || result == rc::cancelled; }

// A queue that is open for as long as this object lives. For one thread at a time.
class OpenQueue {
 public:
  struct Access {
    std::string_view index;  // empty: key 0
    bool hold = false;
  };

  OpenQueue(std::string_view caller, std::string_view queue, Timeout timeout = forever);
  OpenQueue(const OpenQueue&) = delete;
  OpenQueue& operator=(const OpenQueue&) = delete;
  ~OpenQueue() { close(); }

  // The result of the open. After a failure the other calls give rc::queue_not_open or that failure again.
  Result result() const { return result_; }
  std::uint32_t handle() const { return handle_; }
  // For the calls that have no member here.
  Call& call() { return call_; }

  Result close();
  Result lock();
  Result unlock();
  Result reset();
  Result count(std::uint32_t& count);

  Result add(ByteView element);
  Result write(ByteView element);
  Result read(ByteView key, ByteSpan element, const Access& access);
  Result read(ByteView key, ByteSpan element) { return read(key, element, {}); }
  Result read_for_update(ByteView key, ByteSpan element) { return read(key, element, {.hold = true}); }
  Result read_next(ByteSpan key, ByteSpan element, bool first, const Access& access);
  Result read_next(ByteSpan key, ByteSpan element, bool first) { return read_next(key, element, first, {}); }
  Result remove(ByteView key);
  Result release();

  Result append(ByteView entry);
  Result take_first(ByteSpan entry);
  Result next_entry(ByteSpan entry, bool first);
  Result remove_entry(std::uint32_t position);

 private:
  QueueData data(ByteView bytes) const;
  QueueRead reading(ByteView key, ByteSpan element, const Access& access);
  template <class Record>
  Result send(Result (*stub)(ParameterBlock*, Record*) noexcept, Record record);

  Call call_;
  Text<8> index_;
  std::uint32_t handle_ = 0;
  Result result_;
};

}  // namespace qel
