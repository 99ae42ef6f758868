// The node's table of system templates.
#pragma once

#include "qel/results.h"

namespace qel::system {

// Puts them in core memory for QEL_GSTP.
Result load_system_templates();

}  // namespace qel::system
