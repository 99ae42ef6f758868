/*
 * Keeps the UI thread's connections and panels, turns toolkit codes into results and sends the
 * answer that ends a request. Handlers pass a toolkit code through mapped and give the outcome to
 * Request::answer, which readdresses and sends the message and logs failures through the shared
 * server object. Lookups return borrowed pointers into the server's lists, or null when nothing
 * matches. An answer gives the message away, so a request takes one answer, and its header and
 * body must not be touched afterwards.
 */
#include "ui/qeluilib/server.h"

#include <algorithm>

#include "qel/resource.h"
#include "qel/ui/msg.h"

namespace qel::ui {
namespace {

struct Mapping {
  ToolkitCode code;
  Result message;
};
constexpr Mapping mappings[] = {
    {toolkit_code::no_control_data, msg::not_a_control},
    {toolkit_code::unreadable_file, msg::file_or_library_missing},
    {toolkit_code::no_template, msg::no_template},
    {toolkit_code::bad_template, msg::bad_template},
    {toolkit_code::no_such_item, msg::no_such_item},
    {toolkit_code::unknown_panel, msg::bad_panel},
    {toolkit_code::panel_id_in_use, msg::panel_in_use},
    {toolkit_code::message_up, msg::message_shown},
    {toolkit_code::no_window, msg::no_window},
    {toolkit_code::too_many_inserts, msg::too_many_message_inserts},
    {toolkit_code::no_end_of_records, msg::records_without_end},
    {toolkit_code::user_class_unknown, msg::user_class_unknown},
    {toolkit_code::not_started, msg::toolkit_not_ready},
    {toolkit_code::unknown_connection, msg::not_connected},
    {toolkit_code::panel_closing, msg::panel_closing},
    {toolkit_code::not_allowed, msg::not_for_this_control},
    {toolkit_code::no_text, msg::text_missing},
    {toolkit_code::no_message, msg::message_missing},
    {toolkit_code::no_picture_of_kind, msg::picture_of_other_kind},
    {toolkit_code::no_notebook, msg::no_notebook},
};

}  // namespace

const UserExit* PanelEntry::control_exit(ControlId control, std::uint16_t code) const {
  const auto found = std::ranges::find_if(
      control_exits, [&](const UserExit& exit) { return exit.control == control && exit.code == code; });
  return found == control_exits.end() ? nullptr : &*found;
}

UiServer& UiServer::instance() {
  static UiServer server;
  return server;
}

Result UiServer::mapped(ToolkitCode code) {
  // Success has no row in the table; without this test it would fall through to request_failed, as
  // a code without a row does.
  if (code == toolkit_code::done) return rc::ok;
  const auto found = std::ranges::find(mappings, code, &Mapping::code);
  return found == std::end(mappings) ? msg::request_failed : found->message;
}

Connection* UiServer::find(const RESNAME& reply_to, ConnectionHandle handle) {
  const auto found = std::ranges::find_if(connections, [&](const Connection& connection) {
    return connection.handle == handle && connection.reply_to == reply_to;
  });
  return found == connections.end() ? nullptr : &*found;
}

// Takes the first connection with this handle, whatever its reply name.
Connection* UiServer::find(ConnectionHandle handle) {
  const auto found = std::ranges::find(connections, handle, &Connection::handle);
  return found == connections.end() ? nullptr : &*found;
}

PanelEntry* UiServer::panel_of_window(WindowHandle window) {
  const auto found = std::ranges::find_if(panels, [&](const auto& panel) { return panel->window == window; });
  return found == panels.end() ? nullptr : found->get();
}

void UiServer::clear_close_exits(ConnectionHandle handle, PanelId panel) {
  for (const auto& entry : panels) {
    // Panel 0 stands for all panels of the connection; another number limits the change to entries
    // with that id.
    if (entry->handle == handle && (panel == 0 || entry->id == panel)) entry->close_exit = false;
  }
}

void UiServer::log(Result message, Result reason, std::string_view destination, std::string_view origin,
                   std::vector<std::string> inserts) const {
  LogDetails details{.origin = origin, .destination = destination, .number = reason};
  for (std::string& insert : inserts) details.inserts.emplace_back(std::move(insert));
  log_as(own_name.view(), op::none, message, details);
}

Result Request::answer(Result result, std::size_t reply_to, bool keep_data, Result reason) {
  MessageHeader& header = *message_;
  // Names are copied out of the header, because the message is gone by the time the failure is
  // logged.
  const RESNAME origin = header.MSGSRC;
  const ByteSpan data = header.data();
  // The marker is tested first: SIZE_MAX plus the name's size would wrap to a small number and
  // pass the length test. Data too short for the name leave the destination as it stands.
  if (reply_to != keep_destination && data.size() >= reply_to + Name18::size()) {
    header.MSGDST = RESNAME(name_at(reinterpret_cast<const char*>(data.data() + reply_to)));
  }
  // Dropped after the reply name has been read, since that name lies in the data.
  if (!keep_data) header.drop_data();
  header.MSGRC = result;
  header.MSGREASON = reason;
  const RESNAME destination = header.MSGDST;
  // Release hands the message to the responder; a message that wants no answer is freed here
  // instead and counts as answered.
  const Result answered =
      header.wants_answer() ? QEL_CMD_RESP(message_.release()) : (message_.reset(), rc::ok);
  // An answer that its requester no longer waits for is no failure of the request.
  if (result != rc::ok && result != rc::no_such_request)
    UiServer::instance().log(result, reason, destination.view(), origin.view());
  return answered;
}

void refuse_request(MessageHeader* request, std::uint16_t result) noexcept {
  Request refused(request);
  // The type is read through the raw pointer while the arguments are evaluated, before answer
  // gives the message away.
  refused.answer(result, reply_to_offset(request->MSGTYPE));
}

// The panel is 32 bits wide because a window handle can stand in its place, as when the message
// loop closes a panel.
std::uint32_t send_to(ConnectionHandle handle, std::uint32_t panel, ControlId control, std::uint16_t message,
                      MessageParameter first, MessageParameter second) {
  return PyxSendMessage(handle, panel, control, message, first, second, 1);
}

}  // namespace qel::ui
