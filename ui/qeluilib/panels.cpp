// Panels: getting them from the connection's files, showing them with the application's data, and the user
// exits that choose which of their events go back to the application.
#include <algorithm>
#include <cstring>

#include "qel/class_extensions.h"
#include "qel/ui/msg.h"
#include "ui/qeluilib/server.h"

namespace qel::ui {
namespace {

constexpr std::size_t get_record_size = 34;
constexpr std::uint16_t record_written = 8;
constexpr std::uint16_t panel_type = 8, notebook_type = 13;

// A row ties one event flag of a user exit to the style bit that the control has to report before
// that event can be asked for.
struct StyleNeeded {
  std::uint16_t flag;
  std::uint32_t style;
};
constexpr StyleNeeded styles_needed[] = {
    {event::command, 0x04},
    {event::chosen, 0x02},
    {event::selected, 0x02},
    {event::focus_gained, 0x01},
    {event::focus_lost, 0x01},
    {event::control_notice, 0x08},
    {event::extended_selection, 0x20},
    {event::items_noticed, 0x10},
    {event::items_dropped, 0x10},
};

// The zero must lie inside the field: a name that fills all N characters is refused, so name_at is
// not handed one without an end.
template <std::size_t N>
bool ends(const Text<N>& field) {
  return std::memchr(field.data(), '\0', N) != nullptr;
}

void close_panel(ConnectionHandle handle, PanelId panel) {
  send_to(handle, panel, 0, toolkit_message::close_panel, 0, 0);
}

ToolkitCode read_record(ConnectionHandle handle, PanelId panel, ControlId control, ToolkitRecord& record) {
  // Cleared first, so a failed read leaves no stale callers value or window behind.
  record = {};
  return code_of(send_to(handle, panel, control, toolkit_message::read_record,
                         Far<ToolkitRecord>(&record).value(), record_by_id));
}

// The panel's entry as its record names it.
PanelEntry* entry_of(ConnectionHandle handle, PanelId panel, ToolkitCode& code) {
  ToolkitRecord record;
  code = read_record(handle, panel, 0, record);
  if (code != toolkit_code::done) return nullptr;
  // The record carries the address that register_panel wrote into it. The entry stays owned by the
  // server's list, so the pointer is borrowed.
  PanelEntry* entry = Far<PanelEntry>::from_value(record.callers).get();
  // A panel whose record holds no entry reads without error, so a code is set here to let callers
  // tell this case from a failed read.
  if (!entry) code = toolkit_code::not_allowed;
  return entry;
}

// One reply carries both results: the low word is the toolkit's code, the high word the type. A
// caller must look at the code first, since the type is returned even when the query failed.
std::uint16_t type_of(ConnectionHandle handle, PanelId panel, ControlId control, MessageParameter item,
                      ToolkitCode& code) {
  const std::uint32_t sent = send_to(handle, panel, control, extension_message::query_type, item, 0);
  code = code_of(sent);
  return reply_of(sent);
}

}  // namespace

// Reads the panel's record, builds an entry for it and writes the entry's address back into the
// record, which is how entry_of finds it later. Each failure up to that write closes the panel
// again, so no panel stays open without an entry.
Result register_panel(ConnectionHandle handle, PanelId panel, const RESNAME& sender,
                      const RESNAME& reply_to) {
  UiServer& server = UiServer::instance();
  ToolkitRecord record;
  if (const ToolkitCode code = read_record(handle, panel, 0, record)) {
    close_panel(handle, panel);
    return UiServer::mapped(code);
  }
  auto entry = std::make_unique<PanelEntry>();
  entry->receiver = sender;
  entry->reply_to = reply_to;
  entry->handle = handle;
  entry->id = panel;
  entry->window = record.window;
  server.last_sender = sender;
  server.last_reply_to = reply_to;
  // Both the reply name and the handle must match. The connection supplies the application value
  // that the new entry carries.
  const Connection* connection = server.find(reply_to, handle);
  if (!connection) {
    close_panel(handle, panel);
    return msg::request_failed;
  }
  entry->application_value = connection->application_value;
  // The address stored is that of the heap object, so it stays right when the unique_ptr moves
  // into the list below. The entry must not be freed while the toolkit can still hand this address
  // back.
  record.callers = Far<PanelEntry>(entry.get()).value();
  record.access = record_written;
  if (const ToolkitCode code = code_of(send_to(handle, panel, 0, toolkit_message::write_record,
                                               Far<ToolkitRecord>(&record).value(), record_by_id))) {
    close_panel(handle, panel);
    return UiServer::mapped(code);
  }
  const PanelEntry& made = *entry;
  // The list takes the entry once the record is written; on the failure paths above, the local
  // pointer frees it.
  server.panels.push_front(std::move(entry));
  // A missing alert picture does not undo the panel: the failure is logged and the result stays
  // ok.
  if (const Result failure = indicate_on_new_panel(made)) server.log(failure);
  return rc::ok;
}

void get_panel(Request& request) {
  constexpr std::size_t reply_to = 4;
  const GetPanelRequest* body = request.body<GetPanelRequest>();
  if (!body || !ends(body->uicb)) {
    request.answer(msg::request_failed, reply_to);
    return;
  }
  // The record is larger than what the request supplies; the bytes after the copied descriptor
  // stay zero.
  std::byte get_record[get_record_size]{};
  std::memcpy(get_record, body->descriptor, sizeof body->descriptor);
  if (const ToolkitCode code =
          PyxGetPanel(body->handle, body->panel, get_record, body->values[0], body->values[1], 0, 0)) {
    request.answer(UiServer::mapped(code), reply_to);
    return;
  }
  request.answer(
      register_panel(body->handle, body->panel, request.header().MSGSRC, RESNAME(name_at(body->uicb.data()))),
      reply_to);
}

void display_panel(Request& request) {
  constexpr std::size_t reply_to = 4;
  const DisplayRequest* body = request.body<DisplayRequest>();
  const ByteSpan data = request.data();
  // The subspan is taken after body has proved that the data reach past the fixed part; on shorter
  // data the offset would lie outside the span.
  const ByteView user_data = body ? ByteView(data).subspan(sizeof(DisplayRequest)) : ByteView();
  std::uint16_t own_length = 0;
  // The length counts its own leading word. With length 6, six bytes must have come and their
  // first word must say 6; with length 1 the word is not read, own_length stays 0 and the request
  // is refused.
  if (body && body->length >= sizeof own_length && user_data.size() >= sizeof own_length)
    std::memcpy(&own_length, user_data.data(), sizeof own_length);
  // Data that do not say their own length, or claim more than came, are refused before anything is shown.
  if (!body || (body->length != 0 && (body->length > user_data.size() || own_length != body->length))) {
    request.answer(msg::request_failed, reply_to);
    return;
  }
  std::uint16_t shown = 0;
  if (const ToolkitCode code = PyxDisplayPanel(body->handle, body->panel, body->how, &shown)) {
    request.answer(UiServer::mapped(code), reply_to);
    return;
  }
  if (body->length == 0) {
    request.answer(rc::ok, reply_to);
    return;
  }
  ToolkitCode code = toolkit_code::done;
  PanelEntry* entry = entry_of(body->handle, body->panel, code);
  if (!entry) {
    request.answer(msg::request_failed, reply_to);
    return;
  }
  // Copied, because the request's data go away with the answer.
  entry->user_data.assign(user_data.begin(), user_data.begin() + body->length);
  request.answer(rc::ok, reply_to);
}

void set_user_exit(Request& request) {
  UiServer& server = UiServer::instance();
  constexpr std::size_t reply_to = 4;
  const UserExitRequest* body = request.body<UserExitRequest>();
  if (!body || !ends(body->uicb)) {
    request.answer(msg::request_failed, reply_to);
    return;
  }
  const ConnectionHandle handle = body->handle;
  const MessageParameter codes = make_parameter(body->codes[0], body->codes[1]);
  ToolkitCode code = toolkit_code::done;
  // The type decides between the panel branch and the control branch, and an unknown control or
  // item ends the request here, before anything is stored.
  const std::uint16_t type = type_of(handle, body->panel, body->control, codes, code);
  if (code != toolkit_code::done) {
    request.answer(UiServer::mapped(code), reply_to);
    return;
  }
  // The second code wins when it is set: codes 5 and 7 store 7, codes 5 and 0 store 5. Stored
  // exits are matched on this one value.
  const UserExit given{.flags = body->flags,
                       .values = {body->user_exit, body->event_record, body->user_data},
                       .control = body->control,
                       .code = body->codes[1] != 0 ? body->codes[1].get() : body->codes[0].get()};

  if ((body->control == 0 && codes == 0) || type == panel_type) {
    PanelEntry* entry = entry_of(handle, body->panel, code);
    if (!entry) {
      request.answer(code == toolkit_code::not_allowed ? msg::no_panel_entry : UiServer::mapped(code),
                     reply_to);
      return;
    }
    entry->panel_exit = std::make_unique<UserExit>(given);
    // The panel type can also be reported for a request that names a control, so the number is
    // reset to mark the exit as the panel's own.
    entry->panel_exit->control = 0;
    // Set anew each time, so a later exit without the close flag also takes the mark away.
    entry->close_exit = (given.flags & event::close_asked) != 0;
    request.answer(rc::ok, reply_to);
    return;
  }

  // With no flags there is no event to check, so the exit is stored without asking for styles.
  if (given.flags != 0) {
    const std::uint32_t sent =
        send_to(handle, body->panel, body->control, toolkit_message::notification_styles, codes, 0);
    if (code_of(sent) != toolkit_code::done) {
      request.answer(UiServer::mapped(code_of(sent)), reply_to);
      return;
    }
    const std::uint32_t styles = reply_of(sent);
    // Closing can be asked for on a panel exit alone. Each other flag in the table needs its bit:
    // command and chosen together need 0x04 and 0x02, so a control reporting 0x06 passes and one
    // reporting 0x04 is refused.
    const bool possible = (given.flags & event::close_asked) == 0 &&
                          std::ranges::all_of(styles_needed, [&](const StyleNeeded& needed) {
                            return (given.flags & needed.flag) == 0 || (styles & needed.style) != 0;
                          });
    if (!possible) {
      request.answer(msg::event_not_possible, reply_to);
      return;
    }
  }
  PanelEntry* entry = entry_of(handle, body->panel, code);
  if (!entry) {
    request.answer(UiServer::mapped(code), reply_to);
    return;
  }
  auto& exits = entry->control_exits;
  // One exit is kept per control and code; setting the same pair again replaces the earlier one
  // instead of adding a second.
  const auto found = std::ranges::find_if(
      exits, [&](const UserExit& exit) { return exit.control == given.control && exit.code == given.code; });
  if (found == exits.end()) {
    exits.push_back(given);
  } else {
    *found = given;
  }
  // For a notebook, a code one above the control's number, such as 201 for control 200, sends a
  // selection message. It follows the storing, so the exit is already in place when the message
  // arrives.
  if (type == notebook_type && given.code == body->control + 1 && server.last_opened != 0) {
    send_to(handle, body->panel, 0, toolkit_message::selected, make_parameter(body->control, given.code), 1);
  }
  request.answer(rc::ok, reply_to);
}

}  // namespace qel::ui
