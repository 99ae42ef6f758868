// Moving between views, and ending them.
#pragma once

#include "operator/qeloilib/context.h"
#include "operator/qeloiuv1/qeloiuv1_screens.h"

namespace qel::oi {

inline constexpr std::string_view view_directory = screen::view::QELOIVV1;

// True once the session is to end: it was stopped, or its terminal or its node is gone. Until then it
// sleeps for `time`.
bool CHKSTOP(SessionContext& context, Timeout time = no_wait);

enum class StackMove { push, pop, reset };
// Pushes the next view, or makes the previous one or the home view the next.
void VIEWSTACK(SessionContext& context, StackMove move);

void LOGOFF(SessionContext& context);
// Without security there is nothing to sign off from, and the home view is next.
void sign_off(SessionContext& context);

// Acts on the view that the answer names.
void OIF812(SessionContext& context, Answer& answer);

// Tells the destination that the operator has left, if it asked for that.
void end_conversation(SessionContext& context);
// Unbinds the fields of the data definition and forgets their values.
void drop_panel_data(SessionContext& context);
// Leaves nothing of the current view, so that the next is entered afresh.
void forget_view(SessionContext& context);
// After a failure: shows its text and goes back. A session that cannot even do that ends.
void OIF880(SessionContext& context, const ViewFailure& failure);

}  // namespace qel::oi
