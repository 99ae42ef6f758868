// What the library's calls share of its error reporting.
#pragma once

#include <string>

#include "qel/transaction.h"

namespace qel::transaction {

// The category of the last error that TXESETERRORINFO recorded in this process.
std::uint16_t error_state();
void clear_error_state();

// Sets the calling thread's last error and gives 1, the failure of the calls that keep one.
Result failed(Category category, std::uint32_t code, const std::string& text);

// "QEL is not started.  Start QEL and try again.", for a call that could not join the node.
Result core_not_started(Result result);

}  // namespace qel::transaction
