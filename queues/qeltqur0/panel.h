// The panel of the queue user utility, and its messages.
#pragma once

#include "qel/edit_lists.h"
#include "qel/queues/msg.h"
#include "qel/screen.h"
#include "queues/qeltqur0/qeltqur0_screens.h"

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
QEL_PANEL_FIELD(UserPanel, marks, QELTQUD0, MARK0);
QEL_PANEL_FIELD(UserPanel, marks_index, QELTQUD0, reserved_12);
QEL_PANEL_FIELD(UserPanel, queue, QELTQUD0, RESNAME);
QEL_PANEL_FIELD(UserPanel, resources, QELTQUD0, RSNAME0);
QEL_PANEL_FIELD(UserPanel, nodes, QELTQUD0, NODE0);
QEL_PANEL_FIELD(UserPanel, filler_183, QELTQUD0, reserved_183);
QEL_PANEL_FIELD(UserPanel, nodes_index, QELTQUD0, reserved_184);
QEL_PANEL_FIELD(UserPanel, handles, QELTQUD0, HANDLE0);
QEL_PANEL_FIELD(UserPanel, handles_index, QELTQUD0, reserved_248);
QEL_PANEL_FIELD(UserPanel, lock_types, QELTQUD0, LOCK0);
QEL_PANEL_FIELD(UserPanel, lock_types_index, QELTQUD0, reserved_348);
QEL_PANEL_FIELD(UserPanel, errors, QELTQUD0, ERROR0);
QEL_PANEL_FIELD(UserPanel, errors_index, QELTQUD0, reserved_400);
QEL_PANEL_FIELD(UserPanel, state, QELTQUD0, STATE);
QEL_PANEL_FIELD(UserPanel, flags, QELTQUD0, flags);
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
