// The time stamp of QELCLS06.
#pragma once

#include "qel/fields.h"
#include "qel/results.h"

namespace qel {

struct TimeRecord {
  U32 seconds;       // since 1970, UTC
  U16 milliseconds;  // a multiple of 10
  I16 minutes_west;  // of the zone's standard time
  U16 daylight_saving;
};
QEL_ASSERT_SIZE(TimeRecord, 10);

extern "C" Result QEL_FTIME(TimeRecord* record) noexcept;

}  // namespace qel
