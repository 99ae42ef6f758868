// The utility for access categories, or for view sets. Its list shows either the members of one, which can be
// erased, or a page of all that is secured, from which members are added.
#pragma once

#include "security/categories/categories_screens.h"
#include "security/utility/marked_list.h"

namespace qel::security {

struct CategoryPanel {
  Name category = "";
  NodeName node = "";
  Text<1> code = "";
  LongName next_page = "";
  ListArea list;
  screen::PanelFlags flags;
  Column<8> list_box;
};
QEL_ASSERT_SIZE(CategoryPanel, 12090);
QEL_PANEL_FIELD(CategoryPanel, category, QELSCUA0, ACCESCAT);
QEL_PANEL_FIELD(CategoryPanel, node, QELSCUA0, NODENAME);
QEL_PANEL_FIELD(CategoryPanel, code, QELSCUA0, CODE);
QEL_PANEL_FIELD(CategoryPanel, next_page, QELSCUA0, NEXTPAGE);
QEL_PANEL_FIELD(CategoryPanel, list, QELSCUA0, reserved_34);
QEL_PANEL_FIELD(CategoryPanel, flags, QELSCUA0, flags);
QEL_PANEL_FIELD(CategoryPanel, list_box, QELSCUA0, LISTBOX);

struct CategoryVariant {
  UtilityProfile profile;
  const Family& family;
  std::string_view name_field;
  Name members_panel, pages_panel;
  std::string_view marks_pending_panel, list_box_panel;
  Result tables_unavailable;
  Result nothing_marked;
  Result added;
};

int run_categories(const CategoryVariant& variant, int argc, char** argv);

}  // namespace qel::security
