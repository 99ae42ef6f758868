// The session's side of screen input and screen output.
#pragma once

#include "operator/qeloilib/context.h"

namespace qel::oi {

// A screen input that waits for its answer. QEL_QUERY on `block` fills `answer`.
struct OpenInput {
  explicit OpenInput(const SessionContext& context)
      : block(context.name.view(), context.view.destination.view(), no_wait) {}

  Call block;
  MessageHeader* answer = nullptr;
};

// Sends the current view's screen input; without `open` it asks for no answer. A failure is logged.
Result SENDMSG(SessionContext& context, OpenInput* open);

// Nothing when a length or an insert does not agree with what the message holds.
std::optional<Answer> take_apart(MessageHeader& message);

// Takes the answer's control word over, or else the defaults.
void GETFLAGS(SessionContext& context);

// The message line that the answer asks for.
std::string OIF900(SessionContext& context, const Answer& answer);

}  // namespace qel::oi
