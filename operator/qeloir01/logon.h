// Logging the operator on.
#pragma once

#include "operator/qeloilib/context.h"

namespace qel::oi {

// Asks until the security server accepts an operator, and gives that operator's home view, which may be
// blank. Nothing when the session is to end instead.
std::optional<Name> log_on(SessionContext& context);

}  // namespace qel::oi
