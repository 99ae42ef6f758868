/*
 * Sends the current screen to its destination and waits for the answer, which then becomes the
 * conversation's answer and may choose another view. The wait is a row of short queries, so a
 * break from the keyboard or a stop of the session can end it. An unreadable or failed answer
 * leaves through fail(), which does not return.
 */
#include "operator/qeloir01/answer_wait.h"

#include <atomic>
#include <csignal>

#include "operator/qeloilib/exchange.h"
#include "operator/qeloilib/panels.h"
#include "operator/qeloilib/reporting.h"
#include "operator/qeloilib/views.h"

namespace qel::oi {
namespace {

// An answer ends the wait at once; a break or a stop is noticed this often.
constexpr Timeout query_time = 100;

// Global because a signal handler can capture nothing, and atomic because it is written there.
std::atomic<bool> wait_broken;

// Gives rc::not_answered_yet after a break or a stop, with the request withdrawn.
Result await_answer(SessionContext& context, OpenInput& input) {
  // Cleared before the handler is set, so a break from an earlier wait does not end this one.
  wait_broken = false;
  std::signal(SIGINT, [](int) { wait_broken = true; });
  context.block.flags.set(SessionFlag::awaiting_answer);
  input.block.answer_wanted = 0;
  input.block.timeout = query_time;
  Result result = rc::ok;
  // The result is tested first: an answer that has arrived is kept even if a break comes at the
  // same moment.
  while ((result = QEL_QUERY(&input.block)) == rc::not_answered_yet && !wait_broken && !CHKSTOP(context)) {
  }
  context.block.flags.clear(SessionFlag::awaiting_answer);
  // Outside the wait a break is ignored and does not end the program.
  std::signal(SIGINT, SIG_IGN);
  if (result == rc::not_answered_yet) {
    // This last query withdraws the request. Its own result is dropped, so the caller still sees
    // rc::not_answered_yet.
    input.block.answer_wanted = 1;
    QEL_QUERY(&input.block);
  }
  return result;
}

Answer read_answer(SessionContext& context, Message message) {
  const Result undecoded = message->form.has(FormFlag::transfer) ? decode_screen(message) : rc::ok;
  if (undecoded == rc::ok) {
    WRITELOG(context, *message);
    if (std::optional<Answer> answer = take_apart(*message)) return std::move(*answer);
  }
  // A message that was decoded but could not be taken apart has no code of its own and gets
  // rc::bad_argument.
  const std::string code = decimal(undecoded != rc::ok ? undecoded : rc::bad_argument);
  log(context, MessageType::screen_input, msg::bad_answer, {code});
  fail(context, msg::bad_answer, {code});
}

}  // namespace

void send_and_receive(SessionContext& context) {
  const std::string destination = context.view.destination.str();
  trace_if_on(context, Note::sending, {destination});
  OpenInput input(context);
  if (const Result failure = SENDMSG(context, &input))
    fail(context, rc::screen_not_exchanged, {destination, decimal(failure)});
  trace_if_on(context, Note::awaiting_answer, {destination});

  const Result result = await_answer(context, input);
  // Taken over before the first return, so the message has an owner on each way out.
  Message message(input.answer);
  // Comes before the look at the result, since a stop also leaves the request unanswered and must
  // not show the pop-up for a break.
  if (CHKSTOP(context)) return;
  if (result == rc::not_answered_yet) {
    end_conversation(context);
    POPUP(context, panel::wait_broken);
    return VIEWSTACK(context, StackMove::pop);
  }
  if (result != rc::ok) {
    log(context, MessageType::screen_input, msg::no_answer, {destination, decimal(result)});
    fail(context, rc::screen_not_exchanged, {destination, decimal(result)});
  }
  Conversation& conversation = context.conversation;
  conversation.answer = read_answer(context, std::move(message));
  // Set before OIF812, which closes the conversation again when the answer names one of the views
  // that begin with '%'.
  conversation.open = true;
  OIF812(context, *conversation.answer);
}

}  // namespace qel::oi
