// The blocks of which a queue's files are made. Links are byte offsets in the file, and 0 is none.
//
// An index has three levels. The entries of a leaf of key 0 lead to data blocks; those of the other keys
// lead to chains, which list the data blocks that share a key value.
#pragma once

#include "qel/queue_definition.h"

namespace qel::queues {

inline constexpr std::uint16_t free_mark = 0xFFFF;
inline constexpr std::size_t index_block_size = 512;
inline constexpr std::size_t smallest_block = 18;

// What the queue server was doing when it last had a copy open.
enum class FileState : std::uint16_t {
  closed = 0,
  changing = 1,  // only the elements can be trusted, and the other copy may lag behind
  // The queue is empty, whatever its blocks say. No single damaged byte turns another state into this.
  emptying = 0xE45A,
};

// How every block of a new file begins, as far as it is long. Block 0 keeps it as the file's header.
struct FileHeader {
  U16 mark;
  U32 next_free;
  U32 block_count;  // not counting the header
  U32 first_top_block;
  Field<FileState> state;  // in the data file
  Bytes<2> reserved_16;
  U16 format;
  U16 format_extension;
  U16 planned_leaves;
  Bytes<2> reserved_24;

  // Older formats use slot 0 of a chain's first block too.
  bool reserves_first_slot() const {
    constexpr std::uint16_t last_older_format = 120;
    return format > last_older_format || format_extension != 0;
  }
};
QEL_ASSERT_SIZE(FileHeader, 26);
QEL_ASSERT_OFFSET(FileHeader, format, 18);

// Stands before each element of a keyed queue.
struct ElementHeader {
  struct Listing {
    U32 chain_block;
    Bytes<4> reserved_4;
  };
  Listing alternate_keys[keys_per_queue - 1];

  // Chain blocks lie at multiples of their size, so no link looks like the mark.
  bool is_free() const { return static_cast<std::uint16_t>(alternate_keys[0].chain_block) == free_mark; }
};
QEL_ASSERT_SIZE(ElementHeader, 40);

struct IndexBlock {
  Bytes<4> reserved_0;
  U32 next;  // on the top level
  Bytes<4> reserved_8;
  U32 entry_count;
  Bytes<496> entries;  // each a key and a link

  static constexpr std::size_t capacity(std::size_t key_length) {
    return sizeof entries / (key_length + sizeof(U32));
  }
};
QEL_ASSERT_SIZE(IndexBlock, index_block_size);

struct ChainBlock {
  // An element is looked for among these first slots only.
  static constexpr std::size_t searched_slots = 16;

  U32 previous;
  U32 next;
  U32 leaf;
  U32 extent;  // four times one more than the slots in use
  U32 slots[124];
};
QEL_ASSERT_SIZE(ChainBlock, index_block_size);

}  // namespace qel::queues
