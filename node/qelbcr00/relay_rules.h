// To which nodes a broadcast goes on. Nodes form groups: a group node lists its members in the first node
// table, and the top node lists the group nodes in the second.
#pragma once

#include <vector>

#include "qel/segments.h"

namespace qel::broadcast {

enum class Scope : std::uint16_t {
  none = 0,
  wide = 0x2000,
  narrow = 0x4000,
  direct = 0x8000,
  local = 0xE000
};
enum class Role { member, group, top };

// What this node knows of the network.
struct Network {
  NodeName own, group_node, top_node;
  bool relaying = false;
  std::vector<NodeTableEntry> members, groups;

  static Network current();
  Role role() const;
};

// For the wide and the narrow scope. `previous` is the node from which the broadcast came, or this one.
std::vector<NodeName> next_nodes(const Network& network, Scope scope, const NodeName& previous);

}  // namespace qel::broadcast
