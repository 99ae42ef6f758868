// The results, insert texts and operation codes of network management.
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
}  // namespace operation

}  // namespace qel::alerts
