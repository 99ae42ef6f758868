// A queue's control block in the node's configuration file and directory, by way of QELCBR00.
#pragma once

#include "qel/resource.h"

namespace qel::queues {

Result add_block_definition(const Resource& self, Kind kind, const RESNAME& queue);
// An entry in the directory stays, marked as removed.
Result remove_block_definition(const Resource& self, Kind kind, const RESNAME& queue);
// Makes the directory entry; fails while the configuration has no definition for it.
Result bring_block_in(const Resource& self, Kind kind, const RESNAME& queue);

}  // namespace qel::queues
