/*
 * Decides which view comes next and clears up after the one that is left. Moves are made through
 * context.next_view, while context.variables.view still names the current view, and the view stack
 * supplies the way back. An answer from a destination passes through OIF812, which turns its view
 * name into such a move. A failure ends in OIF880, which picks a view to return to and then
 * forgets the current one.
 */
#include "operator/qeloilib/views.h"

#include "operator/definitions/menus_screens.h"
#include "operator/qeloilib/exchange.h"
#include "operator/qeloilib/panels.h"
#include "operator/qeloilib/reporting.h"
#include "platform/core/node.h"
#include "platform/processes/threads.h"
#include "qel/security.h"

namespace qel::oi {
namespace {

constexpr std::string_view main_menu = screen::view::QELOIVMM;

// The block's memory may already serve another session of the same name.
bool is_running(const SessionContext& context) {
  // The record is tested before the block is read, and the process number tells this session's
  // block from one that another process has taken over.
  return !platform::node_gone() && context.entry.record && context.block.state == SessionState::running &&
         context.block.process == platform::this_process() && !dialog::terminal_hung_up();
}

}  // namespace

bool CHKSTOP(SessionContext& context, Timeout time) {
  // The state is looked at again after the sleep, so a stop that came meanwhile is seen at once.
  // Nothing here takes `ending` back.
  if (time > 0 && is_running(context)) DosSleep(time);
  if (!is_running(context)) context.ending = true;
  return context.ending;
}

void VIEWSTACK(SessionContext& context, StackMove move) {
  ViewStack& stack = context.stack;
  if (move == StackMove::reset) {
    trace_if_on(context, Note::stack_reset);
    // reset() takes its argument by value, so the home name survives although the vector that
    // holds it is being refilled.
    stack.reset(context.next_view = stack.home());
    return;
  }
  if (move == StackMove::push) {
    stack.push(context.next_view);
  } else {
    // With home, A and B stacked and B current, B is dropped and A is next. If the current view is
    // not on top, the top is next and nothing is dropped.
    context.next_view = stack.pop(context.variables.view);
  }
  trace_if_on(context, move == StackMove::push ? Note::view_pushed : Note::view_popped,
              {context.next_view.str(), decimal(stack.top_index())});
}

void LOGOFF(SessionContext& context) {
  Call block = context.call(security_server);
  LogoffRequest request{.user = context.variables.user.view()};
  // Cleared before the call, so the session counts as logged off even if the security server
  // fails; that is only logged.
  context.logged_on = false;
  if (const Result failure = QEL_SECU(&block, &request)) {
    log(context, MessageType::security, msg::call_failed,
        {term::logoff, term::security_server, decimal(failure)});
  }
  context.variables.message = "";
}

void sign_off(SessionContext& context) {
  if (context.security_active()) return LOGOFF(context);
  POPUP(context, panel::no_sign_off);
  VIEWSTACK(context, StackMove::reset);
}

void OIF812(SessionContext& context, Answer& answer) {
  ScreenHeader& header = answer.header;
  if (header.SDBVIEW == "%MENU") {
    VIEWSTACK(context, StackMove::reset);
  } else if (header.SDBVIEW == "%SOFF") {
    sign_off(context);
  } else if (header.SDBVIEW == "%EXIT") {
    VIEWSTACK(context, StackMove::pop);
  } else if (header.SDBVIEW == "%VIEW") {
    context.next_view = view_directory;
  } else if (!header.SDBVIEW.blank()) {
    context.next_view = header.SDBVIEW;
  }
  // Compared only after the move is made: an exit from the home view leads to the home view again
  // and asks for no other.
  answer.asks_for_other_view = context.next_view != context.variables.view;
  if (header.SDBVIEW[0] != '%') return;
  // The utility cannot know which view is next, so its panel data mean nothing there.
  header.SDBPTBL = header.SDBDDEF = "";
  answer.panel.clear();
  context.conversation.open = false;
}

void end_conversation(SessionContext& context) {
  Conversation& conversation = context.conversation;
  // The flag is cleared first, so a second call sends nothing.
  if (!std::exchange(conversation.open, false)) return;
  if (!conversation.flags.has({PanelFlag::tell_of_leaving, PanelFlag::may_not_leave})) return;
  conversation.function = ScreenFunction::left;
  SENDMSG(context, nullptr);
}

void drop_panel_data(SessionContext& context) {
  if (context.data.name.blank()) return;
  trace_if_on(context, Note::fields_dropped, {context.data.name.str()});
  // Must run before the data are reset, since the names to unbind are held there.
  for (const FieldEntry& field : context.data.fields) DELFIELD(context, field.name.view());
  context.data = {};
}

void forget_view(SessionContext& context) {
  drop_panel_data(context);
  context.conversation = {};
  context.view = {};
  context.panel_table = {};
  context.key_set = {};
  context.variables.view = "";
}

void OIF880(SessionContext& context, const ViewFailure& failure) {
  const std::optional<Answer>& answer = context.conversation.answer;
  // An answer that brought no panel, or that leads to another view, leaves the conversation as it
  // is.
  if (!answer || (!answer->panel.empty() && !answer->asks_for_other_view)) end_conversation(context);
  if (!CHKSTOP(context) && !show_notice(context, panel::error, failure.text)) context.ending = true;

  const Name& current = context.variables.view;
  if (current.blank()) {
    // When no view was entered and the home view itself failed, going home would fail again, so
    // the main menu becomes home.
    if (context.next_view == context.stack.home()) context.stack.reset(main_menu);
    context.next_view = context.stack.home();
  } else if (context.next_view == current) {
    VIEWSTACK(context, StackMove::pop);
  } else {
    // The next view failed while another was current, so the current one is entered again.
    context.next_view = current;
  }
  context.command_line_used = false;
  // Comes last, because it blanks the name that `current` refers to.
  forget_view(context);
}

}  // namespace qel::oi
