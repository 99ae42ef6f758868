// The group resource's snapshot file: the member lists of its requesters, and the groups still to be read
// while a group is expanded, as nodes of 30 bytes that lie in one file and are found by their offsets. Each
// node is in one list, linked by `next`, and in one search tree of names, so that a name is found once.
#pragma once

#include <optional>

#include "platform/files/file.h"
#include "qel/names.h"
#include "qel/results.h"

namespace qel::groups {

// Where a node lies in the file; 0 is none.
using NodeOffset = std::uint32_t;

struct SnapshotNode {
  U32 next;     // in its list
  U32 smaller;  // in its tree
  U32 greater;
  TerminatedName name;
};
QEL_ASSERT_SIZE(SnapshotNode, 30);

// A list of nodes from its first to its last.
struct NodeList {
  NodeOffset first = 0;
  NodeOffset last = 0;
};

class Snapshot {
 public:
  // Makes the file afresh, replacing an old one; rc::snapshot_not_created or rc::snapshot_not_started.
  Result create(std::string_view path);
  // Closes and removes it.
  void remove();

  // Each failure is rc::snapshot_not_read or rc::snapshot_not_written.
  Result read(NodeOffset at, SnapshotNode& node) const;
  Result write(NodeOffset at, const SnapshotNode& node) const;
  // A node for `name`, written with no links: one that was given back, or one at the end of the file.
  Result add(const TerminatedName& name, NodeOffset& at);
  // Gives the nodes of the list back for later use.
  Result give_back(const NodeList& list);

 private:
  platform::File file_;
  std::string path_;
  NodeOffset end_ = 0;
  NodeOffset free_ = 0;  // the first node given back
};

}  // namespace qel::groups
