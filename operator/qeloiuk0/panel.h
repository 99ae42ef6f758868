// The panel data of the key-set utility.
#pragma once

#include "operator/definition_utility/panel_parts.h"
#include "operator/qeloiuk0/qeloiuk0_screens.h"

namespace qel::definitions {

struct KeySetPanel {
  Name name = "";
  NodeName node = "";
  Text<4> key_names[function_keys];
  Scroll key_names_scroll;
  Text<8> commands[function_keys];
  Scroll commands_scroll;
  Text<8> labels[function_keys];
  Scroll labels_scroll;
  Text<30> descriptions[function_keys];
  Scroll descriptions_scroll;
  FlagsField flags;
  Field<FileChoice> file_choice;
  NameList list;
  PrintTargets print;
};
QEL_ASSERT_SIZE(KeySetPanel, 1876);
QEL_PANEL_FIELD(KeySetPanel, name, QELOIDK0, KEYSET);
QEL_PANEL_FIELD(KeySetPanel, node, QELOIDK0, NODE);
QEL_PANEL_FIELD(KeySetPanel, key_names, QELOIDK0, FKEYS);
QEL_PANEL_FIELD(KeySetPanel, commands, QELOIDK0, FKEYSCMD);
QEL_PANEL_FIELD(KeySetPanel, labels, QELOIDK0, FKEYSDSP);
QEL_PANEL_FIELD(KeySetPanel, descriptions, QELOIDK0, KEYSDESC);
QEL_PANEL_FIELD(KeySetPanel, flags, QELOIDK0, flags);
QEL_PANEL_FIELD(KeySetPanel, file_choice, QELOIDK0, FILEOP);
QEL_PANEL_FIELD(KeySetPanel, list, QELOIDK0, LIST);
QEL_PANEL_FIELD(KeySetPanel, print, QELOIDK0, SPOOLRSN);
QEL_ASSERT_OFFSET(KeySetPanel, flags, 1032);

}  // namespace qel::definitions
