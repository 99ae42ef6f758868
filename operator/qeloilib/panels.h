// The panel services: libraries, dialog variables, and showing and reading panels. Each logs its failures.
#pragma once

#include "operator/qeloilib/context.h"
#include "operator/qeloilib/dialog_calls.h"
#include "operator/qeloir01/session_screens.h"

namespace qel::oi {

// The session's own panels.
namespace panel {
inline constexpr std::string_view logo = "qellogo";
inline constexpr std::string_view logon = "qeloiplg";
inline constexpr std::string_view confirm_erase = screen::panel::VNOIP010;
inline constexpr std::string_view no_sign_off = screen::panel::VNOIP011;
inline constexpr std::string_view wait_broken = screen::panel::VNOIP013;
inline constexpr std::string_view may_not_leave = screen::panel::VNOIP014;
inline constexpr std::string_view keys = screen::panel::VNOIP015;
inline constexpr std::string_view confirm_leaving = screen::panel::VNOIP818;
inline constexpr std::string_view closing = screen::panel::VNOIP900;
inline constexpr std::string_view information = screen::panel::VNOIP997;
inline constexpr std::string_view error = screen::panel::VNOIP998;
inline constexpr std::string_view confirm_node_stop = screen::panel::VNOIP999;
inline constexpr std::string_view alert = screen::panel::VNALERT;
inline constexpr std::string_view trace = screen::panel::TRACEPAN;
inline constexpr std::string_view commands = screen::panel::HELPOIDX;
}  // namespace panel

// Puts a list of panel libraries in force in place of the last one. The system's library always stays.
void SETLIB(SessionContext& context, std::string_view list);
// Loads a panel. dialog_code::not_found is not logged.
DialogCode OPTIMIZE(SessionContext& context, std::string_view panel_name);

// A dialog variable of the session's own.
struct Binding {
  template <std::size_t N>
  Binding(std::string_view variable, Text<N>& text, std::size_t length = N)
      : name(variable), type('C'), data(writable_bytes_of(text).first(length)) {}
  Binding(std::string_view variable, U16& number)
      : name(variable), type('I'), data(writable_bytes_of(number)) {}
  template <std::size_t N, std::size_t Count>
  Binding(std::string_view variable, Text<N> (&lines)[Count])
      : name(variable), type('C'), data(writable_bytes_of(lines)), count(Count) {}

  std::string name;
  char type;
  ByteSpan data;
  std::uint16_t count = 0;  // of an array
  U16 first_line;
  U16 first_column;
};

// An array keeps its indexes in the binding, which must then outlive it.
void STDFIELD(SessionContext& context, Binding& binding);
void DELFIELD(SessionContext& context, std::string_view name);

// Variables that exist for as long as this object does.
class ScopedVariables {
 public:
  ScopedVariables(SessionContext& context, std::vector<Binding> bindings);
  ScopedVariables(const ScopedVariables&) = delete;
  ~ScopedVariables();

 private:
  SessionContext& context_;
  std::vector<Binding> bindings_;
};

// Binds a field of the data definition to its place in the panel data or the display text.
bool PANLFIELD(SessionContext& context, const FieldEntry& field);
// Makes the refresh interval the time-out of reads.
void SETREFRESH(SessionContext& context);

void CHKALRTS(SessionContext& context);
void SETCURSOR(SessionContext& context);
// Has the next read open the action bar.
void OIF827();

// On a failure these two leave a text in %ERROR, and give false or nothing.
bool WRITEPAN(SessionContext& context);
std::optional<DialogCode> READPAN(SessionContext& context);
void CLEARSCRN(SessionContext& context);
void DELPAN(SessionContext& context);
void BEEP(SessionContext& context, unsigned count);

// Shows a panel over the view's own, and gives the index of the key that ended it; nothing when it cannot
// be shown. The view's cursor and command are kept.
std::optional<std::int16_t> POPUP(SessionContext& context, std::string_view panel_name, unsigned beeps = 1);
// The same with a text in %ERROR.
bool show_notice(SessionContext& context, std::string_view panel_name, std::string_view text);
// True when the operator answers the pop-up's question with yes.
bool confirmed(SessionContext& context, std::string_view panel_name);

// Shows a panel until a key is pressed, and then writes another again. It logs nothing.
DialogCode GETCHAR(std::string_view panel_name, std::string_view panel_to_restore);

}  // namespace qel::oi
