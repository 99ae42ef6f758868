/*
 * Turns the session's panel work into dialog requests and sorts the codes that come back into
 * acceptable ones and failures to log. A view's panel goes through WRITEPAN and READPAN, which
 * work on panel_to_show and record in panel_on_screen what was written last; that record lets an
 * unchanged panel stay without a new write. POPUP borrows the same state for another panel and
 * puts the view's part back. Variables are bound by address, so their storage has to stay in place
 * until they are deleted or bound again.
 */
#include "operator/qeloilib/panels.h"

#include <ranges>

#include "operator/qeloilib/keys.h"
#include "operator/qeloilib/reporting.h"
#include "operator/qeloilib/texts.h"
#include "platform/files/paths.h"

namespace qel::oi {
namespace {

using namespace dialog_code;
using namespace std::string_literals;

// Pairs a dialog code with the number of the insert text that puts it in words.
struct Reason {
  DialogCode code;
  std::uint16_t text;
};
// The same code means different things to different requests: not_found is a missing library here,
// but an unusable variable in the next table. A code that its table lacks is logged as a number.
constexpr Reason library_reasons[] = {{severe, term::severe_error},
                                      {no_key, term::warning},
                                      {not_found, term::not_found},
                                      {damaged, term::damaged}};
constexpr Reason variable_reasons[] = {{severe, term::severe_error},
                                       {no_key, term::warning},
                                       {not_found, term::variable_unusable},
                                       {damaged, term::bad_definition}};
constexpr Reason write_reasons[] = {{severe, term::severe_error},
                                    {not_found, term::panel_not_found},
                                    {panel_too_large, term::panel_too_large},
                                    {no_panel, term::panel_unusable}};
constexpr Reason other_reasons[] = {
    {severe, term::severe_error}, {not_found, term::not_found}, {no_panel, term::not_found}};

// Each of these messages ends with the reason in words, and the next message with the code instead.
void log_code(SessionContext& context, Result message, std::vector<LogInsert> inserts, DialogCode code,
              std::span<const Reason> reasons, LogClass log_class = LogClass::error) {
  const auto reason = std::ranges::find(reasons, code, &Reason::code);
  const bool named = reason != reasons.end();
  // For a library, `damaged` gives library_failed with the text term::damaged, while
  // panel_too_large is not in that table and gives library_failed + 1 with the decimal code.
  inserts.push_back(named ? LogInsert(reason->text) : LogInsert(decimal(code)));
  // Decided on the message as passed in, so that both of its forms are logged under the same
  // operation.
  const Operation operation = message == msg::variable_not_bound ? MessageType::screen_input : terminal_work;
  log(context, operation, named ? message : message + 1, std::move(inserts), log_class);
}

bool is_any(DialogCode code, std::initializer_list<DialogCode> codes) {
  return std::ranges::find(codes, code) != codes.end();
}

// Leaving the panel by escape, a cancelled read or a read without a key still counts as a read;
// any other code is a failure.
bool was_read(DialogCode code) {
  return is_any(code, {ok, cursor_reported, no_key, read_unchanged, escape, read_cancelled, read_abandoned});
}

// not_found and bad_request count as removed too, so asking for a removal twice is no failure in
// itself.
bool was_removed(DialogCode code) { return is_any(code, {ok, not_found, bad_request}); }

// Gives at most most_libraries paths, from the part of the list before its first blank. A name
// without a colon gets the panel directory in front: "A,C:\B,,D" yields the directory's A and then
// C:\B, and D is not reached because of the empty name.
Texts libraries_in(const SessionContext& context, std::string_view list) {
  Texts paths;
  // The names are separated by commas, and an empty one ends the list.
  for (std::string_view rest = list.substr(0, list.find(' '));
       !rest.empty() && paths.size() < definitions::most_libraries;) {
    const std::size_t comma = rest.find(',');
    const std::string name(rest.substr(0, comma));
    if (name.empty()) break;
    paths.push_back(name.find(':') == name.npos ? context.settings.panel_directory.str() + name : name);
    rest = comma == rest.npos ? std::string_view() : rest.substr(comma + 1);
  }
  return paths;
}

bool change_library(SessionContext& context, const std::string& request) {
  const DialogCode code = dialog_request(request);
  // A library that is already in the wanted state is as good as one just changed.
  if (is_any(code, {ok, already_so})) return true;
  log_code(context, msg::library_failed, {context.panel_table.name.str()}, code, library_reasons);
  return false;
}

void ADDLIB(SessionContext& context, std::string_view list) {
  for (const std::string& path : libraries_in(context, list)) {
    // The list is recorded only once all of it is in. After a failure libraries_in_force stays
    // empty, as DEL_LIB left it, and the next SETLIB with this list tries again.
    if (!change_library(context, "LIBRARY G " + path)) return;
  }
  context.libraries_in_force = list;
}

void DEL_LIB(SessionContext& context) {
  for (const std::string& path : libraries_in(context, context.libraries_in_force)) {
    if (platform::upper_case(path).find(definitions::system_panel_library) != path.npos) continue;
    // The result is ignored, so one library that cannot be removed does not keep the others.
    change_library(context, "LIBRARY D " + path);
  }
  context.libraries_in_force.clear();
}

void DEFATTR(SessionContext& context, const std::string& field, const std::string& attribute) {
  const DialogCode code = dialog_request("CONTROL FIELD " + field + ' ' + attribute);
  // A panel need not have the field; CHKALRTS tries five names on whichever panel is up.
  if (is_any(code, {ok, no_such_field})) return;
  log(context, terminal_work, msg::attribute_not_set, {field, attribute, decimal(code)}, LogClass::warning);
}

// `doing` is the number of an insert text that names the step, such as term::writing. Besides the
// log entry, the operator gets a general text in the error variable.
void panel_failed(SessionContext& context, std::uint16_t doing, DialogCode code,
                  std::span<const Reason> reasons) {
  log_code(context, msg::panel_request_failed, {doing, context.panel_to_show.str()}, code, reasons);
  context.variables.error = message_text(context, msg::panel_failed, {context.panel_to_show.str()});
}

// Finds the word that holds an array's scroll position, and marks its field so that editable_text
// passes over it. The pointer leads into the value buffer and is stale once that is resized.
U16* index_word(SessionContext& context, const Name& name) {
  FieldEntry* field = context.data.OIF801(name);
  if (!field || field->length() < sizeof(U16)) {
    log(context, terminal_work, msg::index_field_missing, {name.str(), context.data.name.str()});
    return nullptr;
  }
  field->is_index = true;
  return reinterpret_cast<U16*>(context.data.values.data() + field->offset);
}

}  // namespace

// The old list has to go first: DEL_LIB finds what to remove in libraries_in_force, which ADDLIB
// overwrites.
void SETLIB(SessionContext& context, std::string_view list) {
  if (list == context.libraries_in_force) return;
  DEL_LIB(context);
  ADDLIB(context, list);
}

// Tries the bare file name first and the panel directory second. A panel that is loaded already
// counts as ok, so repeated calls do no harm.
DialogCode OPTIMIZE(SessionContext& context, std::string_view panel_name) {
  const std::string name(panel_name);
  DialogCode code = dialog_request("LIBRARY L " + name + ".PAN");
  if (code == not_found)
    code = dialog_request("LIBRARY L " + context.settings.panel_directory.str() + name + ".PAN");
  if (code == already_loaded) return ok;
  if (!is_any(code, {ok, not_found}))
    log(context, terminal_work, msg::panel_not_loaded, {name, decimal(code)});
  return code;
}

void STDFIELD(SessionContext& context, Binding& binding) {
  const std::string variable = binding.name + ' ' + binding.type;
  const DialogCode code =
      binding.count == 0
          ? ORMLSEMA4("VDEFINE " + variable, binding.data)
          : define_array(variable,
                         {static_cast<std::uint16_t>(binding.data.size() / binding.count),
                          binding.data.data(), binding.count, &binding.first_line, &binding.first_column});
  if (code != ok) log_code(context, msg::variable_not_bound, {binding.name}, code, variable_reasons);
}

void DELFIELD(SessionContext& context, std::string_view name) {
  const DialogCode code = dialog_request("VDELETE " + std::string(name) + " F");
  if (code == ok) return;
  log_code(context, msg::variable_not_deleted, {std::string(name)}, code, other_reasons, LogClass::warning);
}

ScopedVariables::ScopedVariables(SessionContext& context, std::vector<Binding> bindings)
    : context_(context), bindings_(std::move(bindings)) {
  // Done on the member and not on the parameter, because an array's index addresses must be those
  // of the bindings that stay.
  for (Binding& binding : bindings_) STDFIELD(context_, binding);
}

// Runs also when a ViewFailure from fail() unwinds the stack, so the variables do not outlast the
// storage they point to.
ScopedVariables::~ScopedVariables() {
  for (const Binding& binding : bindings_) DELFIELD(context_, binding.name);
}

// A number with a display text is bound as characters to that text, not to its binary value.
// ITODISP must therefore run before the panel is shown, and read_numbers after the read. Without a
// vertical index just the first element is bound; with one, both index fields have to exist.
bool PANLFIELD(SessionContext& context, const FieldEntry& field) {
  PanelData& data = context.data;
  const bool shown_as_text = field.has_display_text();
  const std::string variable = field.name.str() + ' ' + (shown_as_text ? 'C' : field.type);
  const std::uint16_t length = shown_as_text ? field.display_width() : field.element_length.get();
  char* storage =
      shown_as_text ? data.display.data() + field.display_offset : data.values.data() + field.offset;

  DialogCode code = ok;
  if (field.vertical_index.blank()) {
    code = ORMLSEMA4("VDEFINE " + variable, std::as_writable_bytes(std::span(storage, length)));
  } else {
    U16* first_line = index_word(context, field.vertical_index);
    // Not looked up when the vertical one failed, so that one field logs one message.
    U16* first_column = first_line ? index_word(context, field.horizontal_index) : nullptr;
    if (!first_column) return false;
    code = define_array(variable, {length, storage, field.element_count, first_line, first_column});
  }
  if (code != ok)
    log_code(context, msg::field_not_bound, {field.name.str(), data.name.str()}, code, variable_reasons);
  return code == ok;
}

void SETREFRESH(SessionContext& context) {
  const bool wanted = context.variables.refresh_seconds != 0;
  // Acts only when the interval changes between zero and non-zero. From 5 to 10 seconds nothing is
  // requested, as the variable is bound to refresh_seconds itself.
  if (std::exchange(context.time_out_defined, wanted) == wanted) return;
  Binding time_out("ZTMO", context.variables.refresh_seconds);
  wanted ? STDFIELD(context, time_out) : DELFIELD(context, time_out.name);
}

void CHKALRTS(SessionContext& context) {
  trace_if_on(context, Note::alert_marker);
  const bool waiting = context.block.queue.first != nullptr;
  context.block.flags.set(SessionFlag::alerts_waiting, waiting);
  const std::string attribute(waiting ? dialog::alert_shown : dialog::alert_hidden);
  for (const char* field : {"%ALERT", "%ALERT0", "%ALERT1", "%ALERT2", "%ALERT3"})
    DEFATTR(context, field, attribute);
}

void SETCURSOR(SessionContext& context) {
  const Cursor& cursor = context.variables.cursor;
  // A blank field name means that no position is asked for.
  if (cursor.field.blank()) return;
  const std::string field = cursor.field.str(), position = decimal(cursor.position),
                    row = decimal(cursor.row);
  if (const DialogCode code = dialog_request("CONTROL CURSOR " + field + ' ' + position + ' ' + row)) {
    log(context, terminal_work, msg::cursor_not_set, {field, position, row, decimal(code)},
        LogClass::warning);
  }
}

void OIF827() { dialog_request("CONTROL STACK"); }

bool WRITEPAN(SessionContext& context) {
  const bool forced = context.conversation.flags.has(
      {PanelFlag::clear_screen, PanelFlag::remove_panel, PanelFlag::display_only});
  if (context.panel_to_show == context.panel_on_screen && !forced) return true;
  trace_if_on(context, Note::panel_written, {context.panel_to_show.str()});
  if (const DialogCode code = dialog_request("PANWRT " + context.panel_to_show.str())) {
    panel_failed(context, term::writing, code, write_reasons);
    return false;
  }
  // Recorded after the write succeeded, so that a failed panel is written again on the next call.
  context.panel_on_screen = context.panel_to_show;
  return true;
}

std::optional<DialogCode> READPAN(SessionContext& context) {
  const DialogCode code = dialog_request("PANREAD");
  if (was_read(code)) return code;
  panel_failed(context, term::reading, code, other_reasons);
  return std::nullopt;
}

void CLEARSCRN(SessionContext& context) {
  const DialogCode code = dialog_request("CONTROL CLEAR");
  if (is_any(code, {ok, no_key, not_found})) return;
  log_code(context, msg::panel_request_failed, {term::release, context.panel_on_screen.str()}, code,
           other_reasons);
}

void DELPAN(SessionContext& context) {
  // Forgotten even if the removal fails, which makes the next WRITEPAN write its panel anew. The
  // old name is kept for the message.
  const Name removed = std::exchange(context.panel_on_screen, "");
  const DialogCode code =
      dialog_request(context.conversation.flags.has(PanelFlag::clear_screen) ? "PANDEL -S" : "PANDEL");
  if (was_removed(code)) return;
  log_code(context, msg::panel_request_failed, {term::erase, removed.str()}, code, other_reasons,
           LogClass::warning);
}

void BEEP(SessionContext& context, unsigned count) {
  for (; count > 0 && context.block.flags.has(SessionFlag::sound_on); --count) {
    const DialogCode code = dialog_request("CONTROL ALARM");
    if (code == ok) continue;
    // Ends this loop and silences later calls until the flag is set again, so a failing alarm is
    // logged once and not at every beep.
    context.block.flags.clear(SessionFlag::sound_on);
    log_code(context, msg::panel_request_failed, {term::alarm, context.panel_on_screen.str()}, code,
             other_reasons, LogClass::warning);
  }
}

std::optional<std::int16_t> POPUP(SessionContext& context, std::string_view panel_name, unsigned beeps) {
  const Name panel = std::exchange(context.panel_to_show, panel_name);
  // Emptied before DELPAN and WRITEPAN, which both look at these flags; the view's wishes must not
  // steer the pop-up.
  const Flags<PanelFlag> flags = std::exchange(context.conversation.flags, {});
  const Cursor cursor = context.variables.cursor;
  const auto command = context.variables.command;

  std::optional<std::int16_t> key;
  DELPAN(context);
  if (WRITEPAN(context)) {
    BEEP(context, beeps);
    if (READPAN(context)) key = KEYHIT(context.variables.response);
  }

  // panel_on_screen is deliberately not put back: it still names the pop-up, so the view's next
  // WRITEPAN sees a different panel and writes its own. The confirmation stays as well, for
  // confirmed() to read.
  context.panel_to_show = panel;
  context.conversation.flags = flags;
  context.variables.cursor = cursor;
  context.variables.command = command;
  return key;
}

bool show_notice(SessionContext& context, std::string_view panel_name, std::string_view text) {
  context.variables.error = OIF894(text);
  const bool shown = POPUP(context, panel_name).has_value();
  context.variables.error = "";
  return shown;
}

bool confirmed(SessionContext& context, std::string_view panel_name) {
  constexpr std::uint16_t yes = 1, no = 2;
  // Set to no beforehand, so that Enter alone does not confirm. Any other key, or a pop-up that
  // could not be shown, also means no.
  context.variables.confirmation = no;
  return POPUP(context, panel_name) == screen_key::enter && context.variables.confirmation == yes;
}

// Stops at the first request that fails and returns its code. panel_on_screen is left alone, so a
// caller that wants the record to stay true passes that panel as the one to restore.
DialogCode GETCHAR(std::string_view panel_name, std::string_view panel_to_restore) {
  DialogCode code = dialog_request("PANDEL");
  if (!was_removed(code)) return code;
  if ((code = dialog_request("PANWRT "s.append(panel_name))) != ok) return code;
  if (!was_read(code = dialog_request("PANREAD"))) return code;
  if (!was_removed(code = dialog_request("PANDEL")) || panel_to_restore.empty()) return code;
  return dialog_request("PANWRT "s.append(panel_to_restore));
}

}  // namespace qel::oi
