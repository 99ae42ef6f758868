/*
 * Obtains a logon request, has the security server check it, and repeats this until a user is
 * accepted or the session is to end. An ordinary session fills the request from a panel, an
 * embedded one from messages of its logon partner, which is also sent each result. A refusal is
 * logged and its text left in the message variable, where the next panel can show it. The user
 * name is blank until a request has been accepted.
 */
#include "operator/qeloir01/logon.h"

#include <mutex>

#include "operator/launch/launch.h"
#include "operator/qeloilib/keys.h"
#include "operator/qeloilib/panels.h"
#include "operator/qeloilib/reporting.h"
#include "operator/qeloilib/views.h"
#include "operator/qeloir01/panel_loop.h"
#include "qel/security.h"

namespace qel::oi {
namespace {

constexpr std::uint16_t partner_priority = 80;
constexpr Timeout partner_wait = 500;

void set_user(SessionContext& context, std::string_view user) {
  const Locked lock(context.entry.lock);
  context.block.user = context.variables.user = user;
}

std::optional<LogonRequest> ask_operator(SessionContext& context) {
  LogonRequest request{.session = context.name};
  // Ties the panel's fields to the local request for the length of this call, so that READPAN
  // fills it in.
  const ScopedVariables fields(context, {{"%USERID", request.user},
                                         {"%CPSWRD", request.password},
                                         {"%NPSWRD1", request.new_password},
                                         {"%NPSWRD2", request.new_password_again}});
  refresh_window_line(context);
  DELPAN(context);
  const std::optional<DialogCode> code = WRITEPAN(context) ? READPAN(context) : std::nullopt;
  // A panel that could not be written, a failed read and a read without a key all give nothing,
  // which ends log_on().
  return code && code != dialog_code::no_key ? std::optional(request) : std::nullopt;
}

Result tell_partner(SessionContext& context, ByteView data) {
  Call block = context.call(system_name::logon_partner);
  block.priority = partner_priority;
  const SendBlock send{static_cast<std::uint32_t>(data.size()), data.data()};
  return QEL_SEND(&block, &send);
}

// The partner may start later than the session.
std::optional<LogonRequest> ask_partner(SessionContext& context, const LogonRequest& previous) {
  // Repeats the send until it succeeds. The wait inside CHKSTOP spaces the attempts and lets a
  // stop end them.
  while (tell_partner(context, bytes_of(previous)) != rc::ok) {
    if (CHKSTOP(context, partner_wait)) return std::nullopt;
  }
  while (!CHKSTOP(context)) {
    Message message = READMSG(context, partner_wait, system_name::logon_partner);
    const LogonRequest* given = message ? message->body<LogonRequest>() : nullptr;
    // No message within the wait, or one without a request in it, leads back to the stop check.
    if (!given) continue;
    LogonRequest request = *given;
    // Set here whatever the partner sent, so this path can ask the security server only for a
    // logon.
    request.function = SecurityFunction::log_on;
    return request;
  }
  return std::nullopt;
}

void prepare_panel(SessionContext& context) {
  SETLIB(context, definitions::system_panel_library);
  const Name& configured = context.settings.logon_panel;
  // The configured panel is used only if OPTIMIZE accepts it; a blank name is not even tried.
  const bool usable = !configured.blank() && OPTIMIZE(context, configured.view()) == dialog_code::ok;
  context.panel_to_show = usable ? configured.view() : panel::logon;
  use_key_set(context, {});
  context.variables.message = "";
  // A time-out would end the session.
  context.variables.refresh_seconds = 0;
  SETREFRESH(context);
}

}  // namespace

std::optional<Name> log_on(SessionContext& context) {
  const bool embedded = is_embedded_session(context.name);
  set_user(context, "");
  prepare_panel(context);
  // Gives the first ask_partner() call a request to send; later rounds send the one that was
  // refused.
  std::optional<LogonRequest> request = std::bit_cast<LogonRequest>(Bytes<sizeof(LogonRequest)>());
  while ((request = embedded ? ask_partner(context, *request) : ask_operator(context)) && !CHKSTOP(context)) {
    // Copied before the call, which gets the request's address and may write to it; set_user()
    // uses this copy.
    const Text<17> user = request->user;
    Call block = context.call(security_server);
    const U16 result = QEL_SECU(&block, &*request);
    // Sent before the result is judged, so the partner learns of a refusal as well as of success.
    if (embedded) tell_partner(context, bytes_of(result));
    if (result == rc::ok || result == rc::password_expires_soon) {
      context.variables.message = "";
      if (result != rc::ok) {
        show_notice(context, panel::information,
                    message_text(context, rc::password_expires, {decimal(block.reason)}));
        context.block.flags.clear(SessionFlag::alerts_waiting);
      }
      set_user(context, user.view());
      return request->home_view;
    }
    log(context, MessageType::security, msg::call_failed,
        {term::logon, term::security_server, decimal(result)});
    context.variables.message = message_text(context, result);
  }
  return std::nullopt;
}

}  // namespace qel::oi
