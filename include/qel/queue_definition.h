// What the node keeps about a transaction queue: its definition record, and the start block that hangs at
// its directory entry while it is open or under maintenance.
#pragma once

#include "qel/control_blocks.h"

namespace qel {

// Key 0 and the five alternate keys.
inline constexpr std::size_t keys_per_queue = 6;
inline constexpr std::size_t longest_key = 60;

enum class DefinitionFlag : std::uint16_t {
  primary_marked = 0x0001,  // that copy is out of date
  alternate_marked = 0x0002,
  plain = 0x0004,
  resident = 0x0010,
  option_40 = 0x0020,
  option_80 = 0x0040,
  option_100 = 0x0080,
  option_10 = 0x0100,
  option_20 = 0x0200,
  alternate_copy = 0x0400,
  primary_copy = 0x0800,
  memory_copy = 0x1000,
};

struct KeyDefinition {
  Text<8> name;  // key 0 has none: the name of the queue's files stands here
  U16 length;    // 0: not defined
  U16 offset;
  U16 attribute;
  Text<20> text;
};
QEL_ASSERT_SIZE(KeyDefinition, 34);

struct DefinitionTime {
  U16 month;  // from 0
  U16 day;
  U16 year;  // from 1900
  U16 hour;
  U16 minute;
  U16 second;
};

struct QueueDefinition {
  RESNAME name;
  Bytes<1> name_end;
  Flags<DefinitionFlag> flags;
  KeyDefinition keys[keys_per_queue];
  U32 most_elements;
  U16 element_size;
  Bytes<2> reserved_230;
  DefinitionTime defined;
  U16 entries_per_block[keys_per_queue];
  Text<32> primary_directory;
  Text<32> alternate_directory;
  Bytes<10> reserved_320;

  bool keyed() const { return !flags.has(DefinitionFlag::plain); }
  Kind kind() const { return keyed() ? Kind::keyed_queue : Kind::plain_queue; }
  const Text<8>& file_name() const { return keys[0].name; }

  // Key 0 included; 0 for a plain queue.
  std::size_t key_count() const {
    std::size_t count = 0;
    while (keyed() && count < keys_per_queue && keys[count].length != 0) ++count;
    return count;
  }
};
QEL_ASSERT_SIZE(QueueDefinition, 330);
QEL_ASSERT_OFFSET(QueueDefinition, most_elements, 224);
QEL_ASSERT_OFFSET(QueueDefinition, entries_per_block, 244);
QEL_ASSERT_OFFSET(QueueDefinition, primary_directory, 256);

enum class StartBlockFlag : std::uint16_t {
  primary_marked = 0x0001,
  alternate_marked = 0x0002,
  plain = 0x0004,
  alternate_copy = 0x0020,
  primary_copy = 0x0040,
  memory_copy = 0x0080,
  option_40 = 0x0200,
  option_80 = 0x0400,
  option_100 = 0x0800,
};

struct QueueStartBlock {
  struct AlternateKey {
    Text<8> name;
    U16 offset;
    U16 length;
  };

  Field<Kind> kind;
  SharedFlags<StartBlockFlag> flags;
  Bytes<2> reserved_4;
  Flags<Status> status;
  RESNAME name;
  Text<8> file_name;
  Bytes<11> reserved_35;
  U16 key_offset;
  U16 key_length;
  Bytes<28> reserved_50;
  AlternateKey alternate_keys[keys_per_queue - 1];
  U16 element_size;
  U16 entries_per_block[keys_per_queue];
  Bytes<4> reserved_152;
  I32 position;  // -1 once started
  Bytes<56> reserved_160;
  Far<void> index_headers;  // the queue server's: how each key's index header begins
  Bytes<72> reserved_220;
};
QEL_ASSERT_SIZE(QueueStartBlock, queue_start_block_size);
QEL_ASSERT_OFFSET(QueueStartBlock, key_offset, 46);
QEL_ASSERT_OFFSET(QueueStartBlock, alternate_keys, 78);
QEL_ASSERT_OFFSET(QueueStartBlock, element_size, 138);
QEL_ASSERT_OFFSET(QueueStartBlock, position, 156);
QEL_ASSERT_OFFSET(QueueStartBlock, index_headers, 216);

enum class QueueLockMode : std::uint16_t {
  shared = 0,     // an open queue stays open, and its requests wait
  exclusive = 2,  // rc::queue_in_use for an open queue
};

// Locks a queue for maintenance (VARUVARI), until the same thread calls QEL_PURGE_CB on the entry.
extern "C" Result _LOCKFCB(const char* name, QueueLockMode mode, std::uint32_t reserved,
                           DirectoryEntry** entry, QueueStartBlock** start_block) noexcept;

}  // namespace qel
