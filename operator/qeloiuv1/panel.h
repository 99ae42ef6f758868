// The panel data and the carried area of the view directory.
#pragma once

#include "operator/definition_utility/panel_parts.h"

namespace qel::definitions {

inline constexpr std::size_t most_listed_views = 200;

struct DirectoryPanel {
  Text<17> filter;
  Text<64> lines[most_listed_views];
  Bytes<1> filler;
  Scroll scroll;
  U16 unused;
  FlagsField flags;
};
QEL_ASSERT_SIZE(DirectoryPanel, 12828);

// The view of each line.
struct ListedViews {
  Name names[most_listed_views];
};
QEL_ASSERT_SIZE(ListedViews, 1600);

}  // namespace qel::definitions
