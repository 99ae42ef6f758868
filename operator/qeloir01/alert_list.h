// The alerts that wait on a session's queue.
#pragma once

#include "operator/qeloilib/context.h"

namespace qel::oi {

// Shows them one by one, until Esc. Any other message on the queue is refused.
void show_alerts(SessionContext& context);

}  // namespace qel::oi
