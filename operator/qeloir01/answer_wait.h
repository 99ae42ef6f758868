// One exchange with the destination of the current view.
#pragma once

#include "operator/qeloilib/context.h"

namespace qel::oi {

// Sends the screen input and leaves the answer in the conversation. When the operator breaks the wait with
// Ctrl-C, the previous view is next instead. Throws ViewFailure.
void send_and_receive(SessionContext& context);

}  // namespace qel::oi
