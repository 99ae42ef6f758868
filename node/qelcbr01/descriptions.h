// What a report shows of each kind of block, below its name. It never shows a password.
#pragma once

#include "node/qelcbr01/sheet.h"
#include "qel/segments.h"

namespace qel::reports {

// Each block has the whole size of its kind, in the form that the sheet's source has.
void describe_control_block(Sheet& sheet, Kind kind, ByteView block);
void describe_segment(Sheet& sheet, SegmentId id, ByteView block);
void describe_node_entry(Sheet& sheet, const NodeTableEntry& entry);
// The entry's pointers are followed only if it is this node's.
void describe_resource(Sheet& sheet, const DirectoryEntry& entry, bool of_this_node);

}  // namespace qel::reports
