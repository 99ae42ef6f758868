// The panel data of the key-set utility.
#pragma once

#include "operator/definition_utility/panel_parts.h"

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
QEL_ASSERT_OFFSET(KeySetPanel, flags, 1032);

}  // namespace qel::definitions
