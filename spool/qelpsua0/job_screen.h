// The spool utility's view: a page of jobs, on which the operator marks some to hold, print, redirect or
// erase. All that it remembers between inputs is on the screen.
#pragma once

#include "qel/panel_server.h"
#include "qel/spool/msg.h"
#include "qel/spool_utility.h"
#include "spool/qelpsua0/qelpsua0_screens.h"

namespace qel {

namespace spool {

enum class Confirmation : std::uint16_t { yes = 1, no = 2 };

// The session keeps its place in each column in the four bytes behind it.
using JobPanel = screen::QELPSUA0;

// The carried area: what the confirmation panel asks about.
using WaitingOperation = Field<UtilityOperation>;

Result QELPSUA0_PANEL(ScreenData* input, const char* own_name, ScreenOutput* output);

}  // namespace spool
}  // namespace qel
