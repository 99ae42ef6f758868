// What the panel data and carried areas of the definition utilities have in common.
#pragma once

#include "operator/definitions/records.h"
#include "qel/names.h"
#include "qel/screen.h"

namespace qel::definitions {

struct FlagsField {
  Flags<PanelFlag> bits;
  Bytes<2> unused;
};

// The index words behind an array.
struct Scroll {
  U16 first_line;
  U16 first_column;
};

struct NameList {
  Name names[100];
  Scroll scroll;
};

struct PrintTargets {
  RESNAME spooler = "";
  RESNAME printer = "";
};

// The choice on a confirmation panel that lets the command go on.
inline constexpr std::uint16_t go_on = 1;

enum class FileChoice : std::uint16_t { none, import, export_new, replace, remove };

enum class Command : std::uint16_t {
  blank,
  unknown,
  ignore,
  leave,
  list,
  inquire,
  add,
  change,
  erase,
  clear,
  file_operations,
  print,
  to_views,
  to_panel_tables,
  to_key_sets,
  to_data_definitions,
  transferred,
};

// The carried area. It also takes the names in use from one utility to the next.
struct TransferArea {
  static constexpr std::string_view own_mark = "$$OIUTIL";

  Text<8> mark = own_mark;
  Name view = "";
  Name panel_table = "";
  Name key_set = "";
  Name data_definition = "";
  U16 pending;  // 1 while a panel is shown that `command` has asked for
  Field<Command> command;
};
QEL_ASSERT_SIZE(TransferArea, 44);

}  // namespace qel::definitions
