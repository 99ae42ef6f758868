// Where the definition queues are.
#pragma once

#include "operator/definitions/records.h"
#include "qel/segments.h"

namespace qel::definitions {

// The node that an operator means: blank is the queue's configured node, and "QELNODE" this one.
inline NodeName node_of(const DefinitionQueue& queue, NodeName node = {}) {
  if (node.blank()) node = locate_segment<OperatorSegment>()->definition_nodes[queue.node_slot];
  return node.blank() || node == this_node_alias ? this_node() : node;
}

inline std::string resource_name(const DefinitionQueue& queue, const NodeName& node = {}) {
  return make_name(queue.name, node_of(queue, node).view()).str();
}

}  // namespace qel::definitions
