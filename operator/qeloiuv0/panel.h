// The panel data of the view utility.
#pragma once

#include "operator/definition_utility/panel_parts.h"

namespace qel::definitions {

struct ViewPanel {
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
  I32 reserved_value = -1;
  char secured = ' ';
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
QEL_ASSERT_OFFSET(ViewPanel, flags, 166);

}  // namespace qel::definitions
