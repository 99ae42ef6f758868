// The results, insert texts and operation codes of network management and the alert handler.
#pragma once

#include "qel/alerts/insert.h"
#include "qel/alerts/msg.h"
#include "qel/log.h"
#include "qel/logging/insert.h"
#include "qel/logging/msg.h"

namespace qel::alerts {

// Operation codes of calls that have no message type.
namespace operation {
inline constexpr Operation search_directory{38};
inline constexpr Operation peek_queue{40};
inline constexpr Operation open_queue{64};
inline constexpr Operation close_queue{66};
inline constexpr Operation read_record{71};
inline constexpr Operation add_entry{80};
inline constexpr Operation print{96};
}  // namespace operation

}  // namespace qel::alerts
