// Shows and reads the current view's panel.
#pragma once

#include "operator/qeloir01/commands.h"

namespace qel::oi {

// Puts the date and the time into the window line.
void refresh_window_line(SessionContext& context);

// Goes on until a key calls for sending or for another view, or the session ends. Throws ViewFailure.
Step run_panel_loop(SessionContext& context);

}  // namespace qel::oi
