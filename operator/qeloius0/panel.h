// The panel data of the panel-table utility.
#pragma once

#include "operator/definition_utility/panel_parts.h"

namespace qel::definitions {

struct PanelTablePanel {
  enum class Kind : std::uint16_t { menu = 1, panel = 2 };

  Field<Kind> kind = Kind::menu;
  Name name = "";
  Name panel_name = "";
  Name key_set = "";
  Name help_index = "";
  FlagsField flags;
  Text<255> libraries = "";
  Text<1> filler = "";
  U16 confirmation;
  Field<FileChoice> file_choice;
  NodeName node = "";
  NameList list;
  PrintTargets print;
  Name extended_help = "";
  Text<32> paths[most_libraries] = {"", "", "", "", ""};
  Scroll paths_scroll;
  Text<12> library_names[most_libraries] = {"", "", "", "", ""};
  Scroll library_names_scroll;
};
QEL_ASSERT_SIZE(PanelTablePanel, 1380);
QEL_ASSERT_OFFSET(PanelTablePanel, list, 306);

}  // namespace qel::definitions
