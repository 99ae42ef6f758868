// The panel data of the panel-table utility.
#pragma once

#include "operator/definition_utility/panel_parts.h"
#include "operator/qeloius0/qeloius0_screens.h"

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
QEL_PANEL_FIELD(PanelTablePanel, kind, QELOIDS0, KIND);
QEL_PANEL_FIELD(PanelTablePanel, name, QELOIDS0, STABID);
QEL_PANEL_FIELD(PanelTablePanel, panel_name, QELOIDS0, PANELNAM);
QEL_PANEL_FIELD(PanelTablePanel, key_set, QELOIDS0, KEYSET);
QEL_PANEL_FIELD(PanelTablePanel, help_index, QELOIDS0, HELPINDX);
QEL_PANEL_FIELD(PanelTablePanel, flags, QELOIDS0, flags);
QEL_PANEL_FIELD(PanelTablePanel, libraries, QELOIDS0, reserved_38);
QEL_PANEL_FIELD(PanelTablePanel, confirmation, QELOIDS0, CONFIRM);
QEL_PANEL_FIELD(PanelTablePanel, file_choice, QELOIDS0, FILEOP);
QEL_PANEL_FIELD(PanelTablePanel, node, QELOIDS0, NODE);
QEL_PANEL_FIELD(PanelTablePanel, list, QELOIDS0, LIST);
QEL_PANEL_FIELD(PanelTablePanel, print, QELOIDS0, SPOOLRSN);
QEL_PANEL_FIELD(PanelTablePanel, extended_help, QELOIDS0, EXHELP);
QEL_PANEL_FIELD(PanelTablePanel, paths, QELOIDS0, PATHS);
QEL_PANEL_FIELD(PanelTablePanel, library_names, QELOIDS0, NAMES);
QEL_ASSERT_OFFSET(PanelTablePanel, list, 306);

}  // namespace qel::definitions
