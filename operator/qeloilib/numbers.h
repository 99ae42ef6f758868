// The numbers of the texts that operator sessions show and log.
#pragma once

#include "qel/definitions/term.h"
#include "qel/log.h"
#include "qel/oi/label.h"
#include "qel/oi/msg.h"
#include "qel/oi/term.h"

namespace qel::oi {

// The operation code of what a session does at its terminal.
inline constexpr Operation terminal_work{operation_code::screen_output};

// In the file of insert texts: the sessions' own, and the definition utilities'.
namespace term {
using namespace definitions::term;
}  // namespace term

// In QELCOMSG.MSG: the trace texts, and the formats of the session's own complaints. Their numbers are their
// names in the message file; the type keeps a trace text apart from any other number.
enum class Note : std::uint16_t {
  panel_not_processed = label::panel_not_processed,
  view_entered = label::view_entered,
  destination = label::destination,
  panel_table = label::panel_table,
  key_set = label::key_set,
  data_definition = label::data_definition,
  sizes = label::sizes,
  panel_loop = label::panel_loop,
  display_only = label::display_only,
  sending = label::sending,
  awaiting_answer = label::awaiting_answer,
  session_ends = label::session_ends,
  fields_dropped = label::fields_dropped,
  data_definition_read = label::data_definition_read,
  variables_sized = label::variables_sized,
  leave_check = label::leave_check,
  panel_written = label::panel_written,
  queue_not_read = label::queue_not_read,
  alert_marker = label::alert_marker,
  key_interpreted = label::key_interpreted,
  leaving_flags = label::leaving_flags,
  screen_flags = label::screen_flags,
  reading_flags = label::reading_flags,
  confirmation_flag = label::confirmation_flag,
  command = label::command,
  tracing_on = label::tracing_on,
  tracing_off = label::tracing_off,
  sound_on = label::sound_on,
  sound_off = label::sound_off,
  log_on = label::log_on,
  log_off = label::log_off,
  session_name = label::session_name,
  process = label::process,
  cursor_from_answer = label::cursor_from_answer,
  cursor_from_view = label::cursor_from_view,
  no_cursor = label::no_cursor,
  view_pushed = label::view_pushed,
  view_popped = label::view_popped,
  stack_reset = label::stack_reset,
  text_as_message = label::text_as_message,
  numbered_message = label::numbered_message,
  log_refused = label::log_refused,
  logging_incoming = label::logging_incoming,
  logging_outgoing = label::logging_outgoing,
  refresh_interval = label::refresh_interval,
  no_text_at_all = label::no_text_at_all,
  unknown_command = label::unknown_command,
  element_too_large = label::element_too_large,
  number_too_large = label::number_too_large,
  element_invalid = label::element_invalid,
  number_invalid = label::number_invalid,
};

}  // namespace qel::oi
