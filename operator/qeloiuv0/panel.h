// The panel data of the view utility.
#pragma once

#include "operator/definition_utility/panel_parts.h"
#include "operator/qeloiuv0/qeloiuv0_screens.h"

namespace qel::definitions {

// The members stand in the order of the QELOIDV0 block, and the lines below the struct pair
// members of the two. A reserved_N partner tells its offset: name, node, kind, resource and
// description take 8 + 8 + 1 + 17 + 62 = 96 bytes, and there begins unused, the partner of
// reserved_96. To add, move or resize a member shifts all that follow, so the screen block has to
// change with it.
struct ViewPanel {
  // none comes first and is 0, so a zeroed choice reads as unanswered.
  enum class Answer : std::uint16_t { none, yes, no };
  enum class KindChoice : std::uint16_t { none, menu, application };

  Name name = "";
  NodeName node = "";
  char kind = ' ';
  Text<17> resource = "";
  Text<62> description = "";
  Scroll unused;
  Name panel_table = "";
  Name data_definition = "";
  Text<17> destination = "";
  Text<1> filler = "";
  Name cursor_field = "";
  I16 cursor_row;
  I16 cursor_position;
  I16 refresh_seconds;
  I16 beeps;
  // It begins at offset 150, which is no multiple of 4, so the number types must not need
  // alignment; padding would push flags past 166.
  I32 reserved_value = -1;
  char secured = ' ';
  // This character and the two after it fill offsets 155 to 157. Only this one has a pairing line
  // below, so the other two depend on standing right behind it.
  char process_panel = ' ';
  char create_buffer = ' ';
  char command_entry = ' ';
  Text<8> user_options = "";
  FlagsField flags;
  NameList list;
  U16 confirmation;
  Field<FileChoice> file_choice;
  PrintTargets print;
  Field<Answer> command_entry_choice;
  Field<Answer> create_buffer_choice;
  Field<Answer> process_panel_choice;
  Field<KindChoice> kind_choice;
};
QEL_ASSERT_SIZE(ViewPanel, 1020);
QEL_PANEL_FIELD(ViewPanel, name, QELOIDV0, VIEWIDKY);
QEL_PANEL_FIELD(ViewPanel, node, QELOIDV0, NODE);
QEL_PANEL_FIELD(ViewPanel, kind, QELOIDV0, reserved_16);
QEL_PANEL_FIELD(ViewPanel, resource, QELOIDV0, VIEWVRES);
QEL_PANEL_FIELD(ViewPanel, description, QELOIDV0, VIEWDESC);
QEL_PANEL_FIELD(ViewPanel, unused, QELOIDV0, reserved_96);
QEL_PANEL_FIELD(ViewPanel, panel_table, QELOIDV0, VIEWSTAB);
QEL_PANEL_FIELD(ViewPanel, data_definition, QELOIDV0, VIEWDDEF);
QEL_PANEL_FIELD(ViewPanel, destination, QELOIDV0, VIEWDRES);
QEL_PANEL_FIELD(ViewPanel, filler, QELOIDV0, reserved_133);
QEL_PANEL_FIELD(ViewPanel, cursor_field, QELOIDV0, VIEWCFLD);
QEL_PANEL_FIELD(ViewPanel, cursor_row, QELOIDV0, VIEWCROW);
QEL_PANEL_FIELD(ViewPanel, cursor_position, QELOIDV0, VIEWCDSP);
QEL_PANEL_FIELD(ViewPanel, refresh_seconds, QELOIDV0, VIEWREFR);
QEL_PANEL_FIELD(ViewPanel, beeps, QELOIDV0, VIEWBEEP);
QEL_PANEL_FIELD(ViewPanel, reserved_value, QELOIDV0, reserved_150);
QEL_PANEL_FIELD(ViewPanel, secured, QELOIDV0, SECURED);
QEL_PANEL_FIELD(ViewPanel, process_panel, QELOIDV0, reserved_155);
QEL_PANEL_FIELD(ViewPanel, user_options, QELOIDV0, VIEWUSR1);
QEL_PANEL_FIELD(ViewPanel, flags, QELOIDV0, flags);
QEL_PANEL_FIELD(ViewPanel, list, QELOIDV0, LIST);
QEL_PANEL_FIELD(ViewPanel, confirmation, QELOIDV0, CONFIRM);
QEL_PANEL_FIELD(ViewPanel, file_choice, QELOIDV0, FILEOP);
QEL_PANEL_FIELD(ViewPanel, print, QELOIDV0, SPOOLRSN);
QEL_PANEL_FIELD(ViewPanel, command_entry_choice, QELOIDV0, COMMAND);
QEL_PANEL_FIELD(ViewPanel, create_buffer_choice, QELOIDV0, BUFFER);
QEL_PANEL_FIELD(ViewPanel, process_panel_choice, QELOIDV0, PROCESS);
QEL_PANEL_FIELD(ViewPanel, kind_choice, QELOIDV0, MENUTYPE);
QEL_ASSERT_OFFSET(ViewPanel, flags, 166);

}  // namespace qel::definitions
