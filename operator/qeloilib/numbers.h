// The numbers of the texts that operator sessions show and log.
#pragma once

#include "qel/definitions/term.h"
#include "qel/log.h"
#include "qel/oi/msg.h"
#include "qel/oi/term.h"

namespace qel::oi {

// The operation code of what a session does at its terminal.
inline constexpr Operation terminal_work{103};

// In the file of insert texts: the sessions' own, and the definition utilities'.
namespace term {
using namespace definitions::term;
}  // namespace term

// In QELCOMSG.MSG: the trace texts, and the formats of the session's own complaints.
enum class Note : std::uint16_t {
  panel_not_processed = 250,
  view_entered = 256,
  destination = 257,
  panel_table = 258,
  key_set = 259,
  data_definition = 260,
  sizes = 261,
  panel_loop = 262,
  display_only = 263,
  sending = 264,
  awaiting_answer = 265,
  session_ends = 272,
  fields_dropped = 273,
  data_definition_read = 274,
  variables_sized = 275,
  leave_check = 286,
  panel_written = 287,
  queue_not_read = 291,
  alert_marker = 293,
  key_interpreted = 294,
  leaving_flags = 295,
  screen_flags = 296,
  reading_flags = 297,
  confirmation_flag = 298,
  command = 299,
  tracing_on = 300,
  tracing_off = 301,
  sound_on = 303,
  sound_off = 304,
  log_on = 305,
  log_off = 306,
  session_name = 307,
  process = 308,
  cursor_from_answer = 309,
  cursor_from_view = 310,
  no_cursor = 311,
  view_pushed = 312,
  view_popped = 313,
  stack_reset = 314,
  text_as_message = 315,
  numbered_message = 316,
  log_refused = 317,
  logging_incoming = 318,
  logging_outgoing = 319,
  refresh_interval = 320,
  no_text_at_all = 321,
  unknown_command = 322,
  element_too_large = 323,
  number_too_large = 324,
  element_invalid = 325,
  number_invalid = 326,
};

}  // namespace qel::oi
