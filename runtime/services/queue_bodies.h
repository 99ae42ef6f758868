// The bodies of the requests to the transaction-queue server, and of its answers. They hold no pointers and
// are the same between all nodes.
#pragma once

#include "qel/queues.h"

namespace qel::services {

// How every body begins, and the whole of most answers.
struct QueueBodyHead {
  U32 handle;
  U32 number;  // by request: a length, a count, a position or a choice
};

struct KeyValue {
  U16 length;
  Bytes<longest_key> bytes;

  std::string_view view() const { return as_text(bytes_of(bytes)).substr(0, length); }
  void assign(ByteView key) {
    length = static_cast<std::uint16_t>(copy_bytes(writable_bytes_of(bytes), key));
  }
};

// Also the answer to a read, where the element follows.
struct KeyBody {
  QueueBodyHead head;
  KeyValue key;
};

struct SearchBody {
  QueueBodyHead head;
  KeyValue key;
  Text<8> index;
  U16 hold;
  U16 first;
};

struct SegmentBody {
  QueueBodyHead head;
  KeyValue key;
  U32 offset;
};

struct PositionBody {
  QueueBodyHead head;
  U32 position;  // of an insertion; not 0 for the first read of a pass
};

struct InformationBody {
  QueueBodyHead head;
  QueueDefinition definition;
};

struct LockFixBody {
  QueueBodyHead head;
  QueueUser user;
};

// The users follow.
struct UserListBody {
  U16 count;
  Field<QueueState> state;
};

// The length of a body without the element or segment that follows it; 0 for a type that is not the server's.
constexpr std::size_t fixed_length(MessageType type) {
  using enum MessageType;
  constexpr std::pair<MessageType, std::size_t> lengths[] = {
      {tq_open, 10},     {tq_add, 12},     {tq_close, 8},  {tq_count, 82},    {tq_delete, 70},
      {tq_getnext, 86},  {tq_lock, 8},     {tq_read, 84},  {tq_readseg, 78},  {tq_release, 70},
      {tq_reset, 8},     {tq_unlock, 8},   {tq_write, 12}, {tq_writeseg, 76}, {tq_addq, 12},
      {tq_countq, 12},   {tq_deleteq, 12}, {tq_getq, 12},  {tq_getnextq, 16}, {tq_insertq, 16},
      {tq_fixlock, 130}, {tq_lstusr, 90},  {tq_info, 342},
  };
  for (const auto& [listed, length] : lengths) {
    if (listed == type) return length;
  }
  return 0;
}

}  // namespace qel::services
