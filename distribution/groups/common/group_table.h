// The group table of a node, as the queue set-up resource makes and removes it.
#pragma once

#include "qel/groups.h"
#include "qel/queue_setup.h"

namespace qel::groups {

// "QELDTDGT." and the node, which may be "QELNODE".
std::string group_table_of(std::string_view node);

// The definition that creates the table on `node` with room for `records` groups.
TableDescription table_to_create(std::string_view node, std::uint32_t records);
// The one that erases it.
TableDescription table_to_erase(std::string_view node);

// What opening a node's group table answered, as the operator is told it: a table or node that is not
// there, or a queue server that does not run, has a group text of its own.
Result group_table_opened(Result opened);

}  // namespace qel::groups
