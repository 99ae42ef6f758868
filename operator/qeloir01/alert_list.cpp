/*
 * Takes alerts off the session's queue one at a time and shows each in a pop-up. Each alert is
 * brought into its internal form if needed, turned into text and laid out in lines of 80. The
 * operator's key and the number still queued decide whether the next one is taken.
 */
#include "operator/qeloir01/alert_list.h"

#include <mutex>

#include "operator/qeloilib/panels.h"
#include "operator/qeloilib/reporting.h"
#include "operator/qeloilib/texts.h"
#include "operator/qeloilib/views.h"
#include "qel/alerts.h"
#include "runtime/kernel/queue.h"

namespace qel::oi {
namespace {

constexpr std::size_t most_lines = 16;

// Counts without taking anything off. The lock keeps the chain of messages still while it is
// walked.
std::uint16_t alerts_queued(DirectoryEntry& entry) {
  const Locked lock(entry.lock);
  std::size_t count = 0;
  for (auto* message = kernel::Queue(entry).first(); message; message = kernel::Queue::after(message)) {
    count += message->MSGTYPE == MessageType::alert;
  }
  // The panel variable has 16 bits: 70000 alerts would show as 65535.
  return std::min<std::size_t>(count, UINT16_MAX);
}

Message take_alert(SessionContext& context) {
  while (Message message = READMSG(context, no_wait)) {
    if (message->MSGTYPE == MessageType::alert) return message;
    refuse(std::move(message), rc::not_served);
  }
  return nullptr;
}

// The text of a text alert. Of any other the session can show only the identifier and the text inserts.
std::string text_of(const MessageHeader& alert) {
  const AlertData* head = alert.body<AlertData>();
  if (!head) return {};
  const ByteView forms = alert.data().subspan(sizeof *head);
  // The alert's own count is limited by the bytes that are there: a count of 10 with room for 3
  // forms gives 3, and the rest is read as values.
  const std::size_t count =
      std::min<std::size_t>(head->alert.insert_count, forms.size() / sizeof(AlertInsertForm));
  std::string_view values = as_text(forms.subspan(count * sizeof(AlertInsertForm)));
  // A text alert has its text as the only insert, so the identifier is left out.
  std::string text = count == 1 && head->alert.is_text != 0 ? "" : head->alert.identifier.str() + '\n';
  for (const AlertInsertForm& form : std::span(record_in<AlertInsertForm>(forms), count)) {
    const std::string_view value = values.substr(0, form.length);
    // Numbers are passed over too, though not shown, or the next insert would begin at the wrong
    // place.
    values.remove_prefix(value.size());
    if (!form.is_number()) text.append(significant(value)) += '\n';
  }
  return text;
}

// False when the operator wants to see no more.
bool show(SessionContext& context, Message alert) {
  TemplateOptions options{.aligned = 1, .descriptors = 1};
  if (const Result failure =
          alert->form.has(FormFlag::transfer) ? to_internal_form(alert, options) : rc::ok) {
    log(context, MessageType::alert, msg::call_failed, {term::taking_alert, term::session, decimal(failure)});
    // An alert that cannot be converted is logged and skipped; the others are still shown.
    return true;
  }
  Text<80> lines[most_lines];
  const std::vector<Text<80>> text = OIF440(text_of(*alert));
  // The panel has 16 lines. Further text is not shown.
  std::copy_n(text.begin(), std::min(text.size(), most_lines), lines);
  // Counted after this alert was taken, so zero means it is the last, and show() then ends the
  // round whichever key is pressed.
  U16 pending = alerts_queued(context.entry);
  RESNAME session = context.name;
  const ScopedVariables variables(context, {{"%PEND", pending}, {"%VCB", session}, {"%TEXT", lines}});
  const std::optional<std::int16_t> key = POPUP(context, panel::alert);
  return key && key != screen_key::escape && pending != 0 && !CHKSTOP(context);
}

}  // namespace

void show_alerts(SessionContext& context) {
  Message alert = take_alert(context);
  context.block.flags.set(SessionFlag::alerts_waiting, alert != nullptr);
  if (!alert) show_notice(context, panel::information, message_text(context, msg::no_alerts));
  // An alert is gone once it has been shown, so no time-out may take it off the screen.
  const U16 interval = std::exchange(context.variables.refresh_seconds, 0);
  while (alert && show(context, std::move(alert))) alert = take_alert(context);
  context.variables.refresh_seconds = interval;
}

}  // namespace qel::oi
