// The utility that keeps the master's list of secured resources, or of secured views.
#pragma once

#include "security/secured_names/secured_names_screens.h"
#include "security/utility/marked_list.h"

namespace qel::security {

// The members must follow the layout of the panel QELSCMV0, which the checks below compare by size
// and field. Moving or resizing a member means changing the screen too.
struct SecuredNamesPanel {
  NodeName copy_node = "";
  LongName next_page = "";
  Text<1> reserved_25;
  ListArea list;
  screen::PanelFlags flags;
};
QEL_ASSERT_SIZE(SecuredNamesPanel, 10030);
QEL_PANEL_FIELD(SecuredNamesPanel, copy_node, QELSCMV0, NODENAME);
QEL_PANEL_FIELD(SecuredNamesPanel, next_page, QELSCMV0, NEXTPAGE);
QEL_PANEL_FIELD(SecuredNamesPanel, reserved_25, QELSCMV0, reserved_25);
QEL_PANEL_FIELD(SecuredNamesPanel, list, QELSCMV0, reserved_26);
QEL_PANEL_FIELD(SecuredNamesPanel, flags, QELSCMV0, flags);

struct SecuredNamesVariant {
  UtilityProfile profile;
  // A reference, so the family has to outlive the variant.
  const Family& family;
  std::string_view marks_pending_panel;
  // Passed to check_text for the name on each marked line before any table is touched.
  std::uint16_t name_checks;
  Result tables_unavailable;
  Result nothing_marked;
};

int run_secured_names(const SecuredNamesVariant& variant, int argc, char** argv);

}  // namespace qel::security
