// The operator's commands.
#pragma once

#include "operator/qeloilib/context.h"

namespace qel::oi {

// How a session goes on after a key.
enum class Step { read_again, send, change_view };

// Carries out the command of the last read, which is not blank.
Step dispatch_command(SessionContext& context);

}  // namespace qel::oi
