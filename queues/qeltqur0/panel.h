// The panel of the queue user utility, and its messages.
#pragma once

#include "qel/edit_lists.h"
#include "qel/queues/msg.h"
#include "qel/screen.h"

namespace qel::queues {

inline constexpr std::size_t visible_users = 6;

struct ListIndex {
  U16 first_line;
  U16 first_column;
};

struct UserPanel {
  Text<2> marks[visible_users];
  ListIndex marks_index;
  RESNAME queue;
  RESNAME resources[visible_users];
  NodeName nodes[visible_users];
  Text<1> filler_183;
  ListIndex nodes_index;
  Text<10> handles[visible_users];
  ListIndex handles_index;
  Text<16> lock_types[visible_users];
  ListIndex lock_types_index;
  Text<8> errors[visible_users];
  ListIndex errors_index;
  Text<18> state;
  Flags<PanelFlag> flags;
  U16 spare;
};
QEL_ASSERT_SIZE(UserPanel, 426);
QEL_ASSERT_OFFSET(UserPanel, resources, 33);
QEL_ASSERT_OFFSET(UserPanel, handles, 188);
QEL_ASSERT_OFFSET(UserPanel, flags, 422);

struct UserCarriedArea {
  U16 rows;
  Field<EditHandle> lists[6];

  bool operator==(const UserCarriedArea&) const = default;
};
QEL_ASSERT_SIZE(UserCarriedArea, 26);

}  // namespace qel::queues
