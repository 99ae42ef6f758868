// The panel of QELSCUB0: a node, and a mark and the figures of each group of its tables.
#pragma once

#include "security/utility/frame.h"

namespace qel::security {

// Users, access categories, view sets, resources and views.
inline constexpr std::size_t table_groups = 5;
inline constexpr std::uint16_t unmarked = 0, marked = 1;

struct TablesPanel {
  struct Figures {
    U16 size;
    U16 in_use;
  };

  NodeName node = "";
  U16 marks[table_groups];
  Figures figures[table_groups];
  screen::PanelFlags flags;
};
QEL_ASSERT_SIZE(TablesPanel, 42);

}  // namespace qel::security
