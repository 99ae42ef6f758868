// Record files: the request block and the stubs of QELFSLIB.
#pragma once

#include "qel/directory.h"

namespace qel {

enum class FileFunction : std::uint16_t {
  open = 1,
  close = 2,
  clear_opens = 3,
  release_lock = 4,
  read = 5,
  rewrite = 6,
  add = 7,
  remove = 8,
  read_next = 9,
  read_control = 10,
  write_control = 11,
  read_directory = 12,
  read_free_space = 13,
  read_lock_table = 14,
  create = 15,
  copy = 17,
  initialize = 18,
};

struct FileRequest {
  U16 priority;
  Flags<MessageFlag> flags;
  Bytes<2> reserved_4;
  Far<void> record;  // after a read: a core block that the caller frees
  U16 length;
  U16 number;
  Field<FileFunction> function;
  U16 option;
  U16 result;
  U16 tag;
  Event pending;
  Text<32> file;
  Text<32> second_file;
  Text<18> key;
  RESNAME requester;
  Text<8> reserved_125;
  NodeName node;
  Bytes<5> reserved_141;
  U16 slots;
  U16 largest_record;
  U16 most_entries;
  U16 entries;
  Bytes<14> reserved_154;
  U16 kind;
  U16 organisation;
  U16 fifth_value;
};
QEL_ASSERT_SIZE(FileRequest, 174);
QEL_ASSERT_OFFSET(FileRequest, result, 18);
QEL_ASSERT_OFFSET(FileRequest, pending, 22);
QEL_ASSERT_OFFSET(FileRequest, requester, 108);
QEL_ASSERT_OFFSET(FileRequest, slots, 146);
QEL_ASSERT_OFFSET(FileRequest, kind, 168);

}  // namespace qel
