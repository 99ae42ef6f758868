// Sending the files of the master's resource and view tables to another node. No other file can be sent or
// received this way.
#pragma once

#include "qel/security/msg.h"
#include "security/tables/tables.h"

namespace qel::security {

inline constexpr std::string_view file_sender = "QELSCMRD", file_receiver = "QELSCFXR";
// The two utilities that copy tables to other nodes.
inline constexpr std::string_view resource_list_utility = "QELSCMR0", view_list_utility = "QELSCMV0";

using FileName = Text<12>;

// Asks the master's file sender for a file, and comes back as the answer.
struct CopyMasterRequest {
  U16 result;
  FileName file;
  NodeName node;
};
QEL_ASSERT_SIZE(CopyMasterRequest, 22);

// The data follow. A chunk that is not full is the file's last.
struct ChunkHead {
  static constexpr std::size_t most_data = 10'000;

  U32 length;
  U32 total;  // so far, this chunk included
  U16 follows_another;
  Text<13> file;
  Bytes<115> reserved_23;
};
QEL_ASSERT_SIZE(ChunkHead, 138);

struct TableFile {
  FileName name;
  std::string path;  // on this node
};

// The data file and the index; none when the table has no file name.
std::vector<TableFile> files_of(TableId table);
// Nothing for a file that is not one of the eight.
std::optional<TableFile> copied_file(std::string_view name);
// True for the two utilities that copy tables, on any node.
bool copies_tables(const RESNAME& resource);

Result SC_SEND_TABLE_FILE(const Resource& self, const TableFile& file, const NodeName& node);
Result send_copy_request(const Resource& self, const RESNAME& target, const CopyMasterRequest& request);

}  // namespace qel::security
