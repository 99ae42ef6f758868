// Distribution groups: one name that stands for a set of resources, on any nodes, perhaps holding further
// groups. A node keeps its groups in its group table, one record per group, and each group has a directory
// entry that routes what is sent to it to the node's group resource QELDTR00, which gives its members one
// at a time. QELDGMR0 creates, lists, changes and erases groups; QELDTMR0 makes and removes the table.
#pragma once

#include "qel/request.h"

namespace qel {

inline constexpr std::string_view group_table_prefix = "QELDTDGT.";
inline constexpr std::string_view group_table_name = "QELDTDGT";
inline constexpr std::size_t most_members = 64;

enum class SlotType : char {
  unused = '\0',  // readers stop at the first
  resource = 'R',
  group = 'G',    // expanded in turn
  deleted = 'D',  // its name is zeros
};

// A member: NAME.NODE, and what it is.
struct MemberSlot {
  Text<17> name;
  Field<SlotType> type;
};
QEL_ASSERT_SIZE(MemberSlot, 18);

// The record of a group, keyed by its name, the resource part of the group's RESNAME.
struct GroupRecord {
  Text<8> name;
  MemberSlot slots[most_members];
};
QEL_ASSERT_SIZE(GroupRecord, 1160);

inline constexpr std::size_t group_key_length = sizeof(GroupRecord::name);

// ---- Expansion: type 198, sent to the group's name, answered one member at a time ----

struct ExpansionRequest {
  U32 handle;       // 0 in the first request; then what the first answer gave
  U16 index;        // of the member wanted, from 1; 0 in a later request ends the expansion
  Text<18> member;  // in the answer: the member's name, zero-terminated
};
QEL_ASSERT_SIZE(ExpansionRequest, 24);

// ---- Maintenance: type 199 to QELDGMR0, sent by QEL_DISM ----

enum class GroupFunction : std::uint16_t {
  list_members = 1,
  add_group = 2,
  add_members = 3,
  erase_group = 4,
  erase_members = 5,
};

struct GroupMaintenance {
  Text<8> group;
  Text<8> node;  // whose table; "QELNODE" for this node's
  U16 count;     // of the member entries used
  Field<GroupFunction> function;
  MemberSlot members[most_members];  // listing: the group's members, sorted
  U16 results[most_members];         // one for each member entry, 0 when done
};
QEL_ASSERT_SIZE(GroupMaintenance, 1300);
QEL_ASSERT_OFFSET(GroupMaintenance, members, 20);
QEL_ASSERT_OFFSET(GroupMaintenance, results, 1172);

// ---- The table's own orders: type 10 to QELDTMR0 ----

enum class TableFunction : std::uint16_t { create = 1, erase = 2 };

struct GroupTableOrder {
  Text<8> node;  // whose table; "QELNODE" for this node's
  U16 records;   // of a new table
  Field<TableFunction> function;
};
QEL_ASSERT_SIZE(GroupTableOrder, 12);

extern "C" {
// Sends the request to the block's target and waits for the answer, which comes back over the request
// whatever its result, since the per-member results are part of it.
Result QEL_DISM(ParameterBlock* block, GroupMaintenance* request) noexcept;
}

}  // namespace qel
