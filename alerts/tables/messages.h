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
inline constexpr Operation open_queue{operation_code::open_queue};
inline constexpr Operation close_queue{operation_code::close_queue};
inline constexpr Operation read_record{operation_code::read_record};
inline constexpr Operation add_entry{operation_code::add_entry};
inline constexpr Operation print{operation_code::print};
}  // namespace operation

}  // namespace qel::alerts
