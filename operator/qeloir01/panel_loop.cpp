/*
 * Shows the current panel and reads keys until one calls for sending or for another view. Each
 * turn runs display() and then read(), which hands a command to dispatch_command() or turns a
 * plain key into a Step. Before a send, the numeric fields are converted, and a bad number brings
 * the panel back with a message and the cursor on the field. The conversation flags decide how the
 * screen is prepared and whether a key is read at all.
 */
#include "operator/qeloir01/panel_loop.h"

#include "operator/qeloilib/keys.h"
#include "operator/qeloilib/panels.h"
#include "operator/qeloilib/reporting.h"
#include "operator/qeloilib/texts.h"
#include "operator/qeloilib/views.h"
#include "qel/common.h"

namespace qel::oi {
namespace {

void display(SessionContext& context) {
  Flags<PanelFlag>& flags = context.conversation.flags;
  context.variables.command = "";
  trace_if_on(context, Note::panel_loop, {context.panel_to_show.str()});
  SETREFRESH(context);
  refresh_window_line(context);
  if (flags.has(PanelFlag::remove_panel)) {
    DELPAN(context);
  } else if (flags.has(PanelFlag::clear_screen)) {
    CLEARSCRN(context);
  }
  if (!WRITEPAN(context)) throw ViewFailure{context.variables.error.str()};
  CHKALRTS(context);
  SETCURSOR(context);
  if (flags.has(PanelFlag::stack_once)) {
    OIF827();
    // Cleared once used, so that later turns for the same panel do not stack again.
    flags.clear(PanelFlag::stack_once);
  }
  // The exchange resets the suppression, so it silences a single display.
  if (!std::exchange(context.beep_suppressed, false)) BEEP(context, context.beeps);
}

Step read(SessionContext& context, const std::string& text_before) {
  const std::optional<DialogCode> code = READPAN(context);
  if (!code) throw ViewFailure{context.variables.error.str()};
  // What stands on the command line when a stop comes has not been entered.
  if (CHKSTOP(context)) return Step::read_again;
  if (code == dialog_code::cursor_reported) context.variables.cursor = context.variables.reported_cursor;
  // Compared with the text from before the first display, so changes from earlier reads still
  // count, and typing the old text back makes the data unchanged again.
  context.data_changed = !context.conversation.flags.has(PanelFlag::ignore_changes) &&
                         context.data.editable_text() != text_before;

  if (OIF810(context)) {
    if (!context.variables.command.blank()) return dispatch_command(context);
    // With neither a command nor a destination the key has no use, and control falls through to
    // the beep.
    if (context.has_destination()) return Step::send;
  }
  if (!context.beep_suppressed && context.key != screen_key::none) BEEP(context, 1);
  return Step::read_again;
}

void point_out(SessionContext& context, const FieldError& error) {
  const FieldEntry& field = *error.field;
  const bool single = field.element_count == 1;
  const Note note = error.invalid_position ? (single ? Note::number_invalid : Note::element_invalid)
                                           : (single ? Note::number_too_large : Note::element_too_large);
  // Elements are counted from 0 but told from 1: index 2 of 5 is reported as 3 of 5. The exact
  // position is given to the cursor only for a single field with an invalid character; a number
  // that is too large has no such position and gets 0.
  context.variables.message =
      note_text(context, note, {decimal(error.element + 1), decimal(field.element_count)});
  context.variables.cursor = {field.name, 0,
                              static_cast<std::uint16_t>(single ? error.invalid_position.value_or(0) : 0)};
  context.conversation.function = ScreenFunction::input;
}

}  // namespace

void refresh_window_line(SessionContext& context) {
  Variables& variables = context.variables;
  _COTDTE(nullptr, 0, variables.date.data(), variables.time.data());
  // Of the two columns held back, one is the leading blank and the other stays free at the right
  // end.
  constexpr std::size_t room = sizeof variables.window - sizeof variables.date - sizeof variables.time - 2;
  variables.window = ' ' + std::string(variables.date.raw()) +
                     CENTER(message_text(context, msg::window_line, {context.name.str()}), room) +
                     std::string(variables.time.raw());
}

Step run_panel_loop(SessionContext& context) {
  const std::string text_before = context.data.editable_text();
  while (!CHKSTOP(context)) {
    display(context);
    // Such a panel is sent on without waiting for a key and without converting numbers.
    if (context.conversation.flags.has(PanelFlag::display_only)) {
      trace_if_on(context, Note::display_only);
      return Step::send;
    }
    const Step step = read(context, text_before);
    if (step == Step::change_view) return step;
    if (step == Step::read_again) continue;
    // Converted only when sending, so unfinished numbers do not hinder a command that leaves the
    // view.
    const std::optional<FieldError> error = context.data.read_numbers();
    if (!error) return step;
    point_out(context, *error);
  }
  // A stop must not look like a send; the caller's own stop check then ends the session.
  return Step::change_view;
}

}  // namespace qel::oi
