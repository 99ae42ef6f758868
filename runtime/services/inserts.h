// The inserts of a log entry or message line, in the form in which they travel.
#pragma once

#include <string>

#include "qel/log.h"

namespace qel::services {

// Each as its type and then a zero-ended text or a message number.
std::string flatten(std::span<const Insert> inserts);

}  // namespace qel::services
