// The panel data and the carried area of the view directory.
#pragma once

#include "operator/definition_utility/panel_parts.h"
#include "operator/qeloiuv1/qeloiuv1_screens.h"

namespace qel::definitions {

inline constexpr std::size_t most_listed_views = 200;

using DirectoryPanel = screen::QELOIDV1;

// The view of each line.
struct ListedViews {
  Name names[most_listed_views];
};
QEL_ASSERT_SIZE(ListedViews, 1600);

}  // namespace qel::definitions
