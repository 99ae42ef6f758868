// Result codes. A result is also the number of its text in VOM.MSG. Its name stands beside its text in a
// *.messages file; the build generates the declarations, by namespace: qel/rc.h holds the results that
// every caller shares, and a subsystem's own stand in its namespace's header.
#pragma once

#include "qel/rc.h"
#include "qel/result_set.h"

namespace qel {

// A time-out in milliseconds.
using Timeout = std::int32_t;
inline constexpr Timeout forever = -1;
inline constexpr Timeout no_wait = 0;

}  // namespace qel
