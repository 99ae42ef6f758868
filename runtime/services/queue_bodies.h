// The bodies of the requests to the transaction-queue server, and of its answers. They hold no pointers and
// are the same between all nodes.
#pragma once

#include "qel/queues.h"

namespace qel::services {

// The length of the data part that carries the body: the stubs give it, and it counts its own length word.
template <class Body>
inline constexpr std::size_t data_part_of = sizeof(DataPartLength) + sizeof(Body);

// How every body begins, and the whole of most answers.
struct QueueBodyHead {
  U32 handle;
  U32 number;  // by request: a length, a count, a position or a choice
};
static_assert(data_part_of<QueueBodyHead> == 12);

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
static_assert(data_part_of<KeyBody> == 74);

// What a count reads; a read and a read of the next element read it too.
struct SearchBody {
  QueueBodyHead head;
  KeyValue key;
  Text<8> index;
  U16 hold;
  U16 first;
};
static_assert(data_part_of<SearchBody> == 86);

struct SegmentBody {
  QueueBodyHead head;
  KeyValue key;
  U32 offset;
};

struct PositionBody {
  QueueBodyHead head;
  U32 position;  // of an insertion; not 0 for the first read of a pass
  Bytes<4> reserved_12;
};
static_assert(data_part_of<PositionBody> == 20);

struct InformationBody {
  QueueBodyHead head;
  QueueDefinition definition;
};

struct LockFixBody {
  QueueBodyHead head;
  QueueUser user;
  Bytes<72> reserved_58;
};
static_assert(data_part_of<LockFixBody> == 134);

// The users follow.
struct UserListBody {
  U16 count;
  Field<QueueState> state;
};

// ---- Each request as long as the stubs make it ----
// The stubs fix the length of every request's data part. Its body holds the fields above that the server
// reads, and the rest is zero; an element or a segment that the request carries follows it.

struct OpenRequest {
  QueueBodyHead head;
  Bytes<2> reserved_8;
};
static_assert(data_part_of<OpenRequest> == 14);

// For an element or an entry, or a position among the entries.
struct EntryRequest {
  QueueBodyHead head;
  Bytes<4> reserved_8;
};
static_assert(data_part_of<EntryRequest> == 16);

struct ReadRequest {
  SearchBody search;
  Bytes<2> reserved_82;
};
static_assert(data_part_of<ReadRequest> == 88);

struct ReadNextRequest {
  SearchBody search;
  Bytes<4> reserved_82;
};
static_assert(data_part_of<ReadNextRequest> == 90);

struct SegmentReadRequest {
  SegmentBody segment;
  Bytes<4> reserved_74;
};
static_assert(data_part_of<SegmentReadRequest> == 82);

struct SegmentWriteRequest {
  SegmentBody segment;
  Bytes<2> reserved_74;
};
static_assert(data_part_of<SegmentWriteRequest> == 80);

struct UserListRequest {
  QueueBodyHead head;
  Bytes<82> reserved_8;
};
static_assert(data_part_of<UserListRequest> == 94);

struct InformationRequest {
  QueueBodyHead head;  // `number` 1: also opens the queue
  Bytes<334> reserved_8;
};
static_assert(data_part_of<InformationRequest> == 346);

// The length of a body without the element or segment that follows it; 0 for a type that is not the server's.
constexpr std::size_t fixed_length(MessageType type) {
  using enum MessageType;
  constexpr std::pair<MessageType, std::size_t> lengths[] = {
      {tq_open, sizeof(OpenRequest)},
      {tq_add, sizeof(EntryRequest)},
      {tq_close, sizeof(QueueBodyHead)},
      {tq_count, sizeof(SearchBody)},
      {tq_delete, sizeof(KeyBody)},
      {tq_getnext, sizeof(ReadNextRequest)},
      {tq_lock, sizeof(QueueBodyHead)},
      {tq_read, sizeof(ReadRequest)},
      {tq_readseg, sizeof(SegmentReadRequest)},
      {tq_release, sizeof(KeyBody)},
      {tq_reset, sizeof(QueueBodyHead)},
      {tq_unlock, sizeof(QueueBodyHead)},
      {tq_write, sizeof(EntryRequest)},
      {tq_writeseg, sizeof(SegmentWriteRequest)},
      {tq_addq, sizeof(EntryRequest)},
      {tq_countq, sizeof(EntryRequest)},
      {tq_deleteq, sizeof(EntryRequest)},
      {tq_getq, sizeof(EntryRequest)},
      {tq_getnextq, sizeof(PositionBody)},
      {tq_insertq, sizeof(PositionBody)},
      {tq_fixlock, sizeof(LockFixBody)},
      {tq_lstusr, sizeof(UserListRequest)},
      {tq_info, sizeof(InformationRequest)},
  };
  for (const auto& [listed, length] : lengths) {
    if (listed == type) return length;
  }
  return 0;
}

}  // namespace qel::services
