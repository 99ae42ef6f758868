// The panel of QELSCUB0: a node, and a mark and the figures of each group of its tables.
#pragma once

#include "security/qelscub0/qelscub0_screens.h"
#include "security/utility/frame.h"

namespace qel::security {

inline constexpr std::uint16_t unmarked = 0, marked = 1;

using TablesPanel = screen::QELSCUB0;

}  // namespace qel::security
