// The legend of the function keys.
#pragma once

#include <vector>

#include "operator/definitions/records.h"

namespace qel::oi {

using LegendLine = Text<definitions::legend_line_width>;

// At least one line and at most four; keys that need more are left out. When one line is not enough, each
// ends with the %MORE key.
std::vector<LegendLine> SHOWFKEYS(const definitions::KeySetRecord& keys);

struct KeyLegend {
  const LegendLine& next() { return lines[shown = (shown + 1) % lines.size()]; }

  std::vector<LegendLine> lines{""};
  std::size_t shown = 0;
};

}  // namespace qel::oi
