// The UI thread: its start-up on the window system and the toolkit, its message loop, and the object
// window through which the resource thread hands it the requests.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/processes/modules.h"
#include "qel/class_extensions.h"
#include "qel/nls.h"
#include "qel/ui/msg.h"
#include "ui/qeluilib/server.h"

namespace qel::ui {
namespace {

constexpr std::int32_t queue_size = 100;
constexpr std::uint16_t ui_window_id = 2, object_window_id = 1;
constexpr std::uint16_t file_handles = 1024;
constexpr std::size_t failure_name_size = 128;
constexpr std::uint16_t japanese_code_page = 932;
constexpr const char* ui_window_class = "UIWin";
constexpr const char* object_window_class = "ObjectWin";
constexpr const char* panel_class_name = "PYXWCPANEL";
constexpr const char* loaded_by_name[] = {"ZUFCNRP", "ZUFNBP"};

// Views the record's first four bytes, running and result, as one word, so that a single wait
// covers a change of either. The record must be aligned for a 32-bit atomic.
std::atomic_ref<std::uint32_t> state_of(UiThreadRecord& record) {
  return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(&record));
}

void announce(UiThreadRecord& record, std::uint16_t running, std::uint16_t result) {
  record.running = running;
  record.result = result;
  // Notified after both halves are stored; a waiter woken earlier could find the old word and go
  // back to sleep.
  state_of(record).notify_all();
}

using Handler = void (*)(Request&);
struct Route {
  MessageType type;
  Handler handler;
};
constexpr Route routes[] = {
    {connect_request, connect},
    {disconnect_request, disconnect},
    {get_panel_request, get_panel},
    {display_request, display_panel},
    {user_exit_request, set_user_exit},
    {panel_action_request, panel_action},
    {message_request, display_message},
    {alert_request, alert_indication},
    {MessageType::notification, departure},
};

MessageResult object_window_procedure(WindowHandle window, MessageNumber message, MessageParameter first,
                                      MessageParameter second) {
  if (message == window_message::destroy) {
    // Both parameters are 0, so closes_a_panel finds no window in this message and the loop ends.
    WinPostMsg(window, window_message::quit, 0, 0);
    return 0;
  }
  MessageHeader* request = Far<MessageHeader>::from_value(first).get();
  if (message != window_message::quit && request && number_of(request->MSGTYPE) == message) {
    execute(request);
    return 0;
  }
  return WinDefWindowProc(window, message, first, second);
}

// The file-set record of the node's panel files, pointing into the configuration.
FileSetRecord node_files(const UiConfiguration& configuration) {
  FileSetRecord record{.version = configuration.file_set_word};
  // Under this code page the third file set is left out of the record.
  const std::size_t kept = QEL_GTCP() == japanese_code_page ? 2 : 3;
  for (std::size_t i = 0; i < kept; ++i) {
    const UiConfiguration::Parts& parts = configuration.parts[i];
    // Pointers are set for parts that are not empty. They point into the configuration, which must
    // therefore outlive the record.
    if (parts.name[0] != '\0') record.files[i].name = parts.name.data();
    if (parts.extension[0] != '\0') record.files[i].extension = parts.extension.data();
    if (configuration.files[i].directory[0] != '\0')
      record.files[i].directory = configuration.files[i].directory.data();
  }
  return record;
}

// What the start-up made, so that the shutdown undoes that much.
struct Made {
  bool window_system = false, queue = false, object_window = false, toolkit = false;
  SwitchHandle task_entry = 0;
};

// Each flag in made is set right after its step succeeds, so a return at any point leaves
// shut_down a true account of what to undo. The order matters: the queue needs the anchor, and the
// toolkit is started with both.
Result start_up(UiServer& server, Made& made) {
  server.anchor = WinInitialize(0);
  if (!server.anchor) return msg::no_display;
  made.window_system = true;
  server.queue = WinCreateMsgQueue(server.anchor, queue_size);
  if (!server.queue) return msg::no_window_queue;
  made.queue = true;

  WinRegisterClass(server.anchor, ui_window_class, WinDefWindowProc, 0, 0);
  server.ui_window =
      WinCreateWindow(desktop_window, ui_window_class, "", window_style::disabled | window_style::minimized,
                      0, 0, 0, 0, desktop_window, top_of_siblings, ui_window_id, nullptr, nullptr);
  WinRegisterClass(server.anchor, object_window_class, object_window_procedure, 0, 0);
  server.object_window = WinCreateWindow(object_window_root, object_window_class, "", 0, 0, 0, 0, 0, 0,
                                         top_of_siblings, object_window_id, nullptr, nullptr);
  if (!server.object_window) return msg::no_object_window;
  made.object_window = true;

  // Neither the handle nor the outcome is kept, so a library that does not load does not stop the
  // start-up.
  for (const char* library : loaded_by_name) {
    char failure[failure_name_size];
    ModuleHandle module = 0;
    DosLoadModule(failure, sizeof failure, library, &module);
  }
  const FileSetRecord files = node_files(*server.configuration);
  if (PyxStart(&server.anchor, &server.queue, &files) != toolkit_code::done) return msg::toolkit_not_started;
  made.toolkit = true;
  // The class is queried before it is registered again with panel_procedure, so the server keeps
  // the earlier class data. The new registration passes on the same style and window bytes.
  if (PyxQueryClass(toolkit_classes, panel_class_name, &server.panel_class) != toolkit_code::done)
    return msg::panel_class_missing;
  if (PyxRegisterClass(toolkit_classes, panel_class_name, server.panel_class.style,
                       server.panel_class.window_bytes, panel_procedure) != toolkit_code::done) {
    return msg::panel_class_refused;
  }
  if (PYXREGISTERCLASSEXTENSIONS() != 0) return msg::extensions_refused;
  return rc::ok;
}

// Undoes the steps in reverse, and serves both a failed start and a normal end.
void shut_down(UiServer& server, Made& made) {
  if (made.task_entry) WinRemoveSwitchEntry(made.task_entry);
  if (made.toolkit) PyxStop(server.anchor, server.queue);
  if (made.object_window) WinDestroyWindow(server.object_window);
  if (made.queue) WinDestroyMsgQueue(server.queue);
  if (made.window_system) WinTerminate(server.anchor);
  // Cleared after the toolkit has stopped, because panel records hold the addresses of these
  // entries.
  server.connections.clear();
  server.panels.clear();
}

// A quit message that names a window asks for its panel to be closed; only one that names none ends the loop.
bool closes_a_panel(const UiServer& server, const QueuedMessage& message) {
  // The first parameter is preferred: with 0 and a window handle the second is used, and with 0
  // and 0 the loop ends.
  const WindowHandle window = message.first != 0 ? message.first : message.second;
  if (window == 0) return false;
  WinCancelShutdown(server.queue, false);
  // The window handle takes the panel's place, with connection handle 0.
  send_to(0, window, 0, toolkit_message::close_panel, 0, 0);
  return true;
}

}  // namespace

void execute(MessageHeader* message) {
  Request request(message);
  for (const Route& route : routes) {
    if (request.header().MSGTYPE != route.type) continue;
    route.handler(request);
    return;
  }
  // A request that has no handler yet is refused, never lost.
  request.answer(msg::request_failed, reply_to_offset(request.header().MSGTYPE));
}

// Sleeps until the record differs from the given state. The word is built with running in the low
// half: running 1 and result 0 give 1, running 0 and result 5 give 0x00050000.
void await_change(const UiThreadRecord& record, std::uint16_t running, std::uint16_t result) noexcept {
  const std::uint32_t seen = static_cast<std::uint32_t>(running) | static_cast<std::uint32_t>(result) << 16;
  const std::atomic_ref<std::uint32_t> state(
      *reinterpret_cast<std::uint32_t*>(const_cast<UiThreadRecord*>(&record)));
  // Returns at once when the record has already changed, so a change made before the call is not
  // missed.
  state.wait(seen);
}

extern "C" void UI_THREAD(void* argument) noexcept {
  auto& record = *static_cast<UiThreadRecord*>(argument);
  UiServer& server = UiServer::instance();
  // The server object is static and outlives the thread, so it is emptied for a new start. This
  // must come before the name and configuration are set, or they would be lost.
  server = UiServer();
  server.own_name = RESNAME(name_at(record.own_name.get()));
  server.configuration = record.configuration.get();

  Made made;
  const Result result = start_up(server, made);
  if (result != rc::ok) {
    shut_down(server, made);
    announce(record, 0, result);
    return;
  }
  // Stored before the announcement, so that whoever it wakes finds the window.
  record.object_window = server.object_window;
  DosSetMaxFH(file_handles);
  SwitchControl entry{.window = server.ui_window, .visibility = 1, .jump = 1};
  // The initialiser zeroed the title, and one byte is held back, so a long name is cut but still
  // ends in a zero.
  std::strncpy(entry.title, server.own_name.str().c_str(), sizeof entry.title - 1);
  made.task_entry = WinAddSwitchEntry(&entry);
  announce(record, 1, rc::ok);

  // A quit message makes WinGetMsg return false; the loop then goes on if that message named a
  // window to close.
  for (QueuedMessage message;
       WinGetMsg(server.anchor, &message, 0, 0, 0) || closes_a_panel(server, message);) {
    // A quit that closed a panel has been dealt with and is not dispatched.
    if (message.message != window_message::quit) WinDispatchMsg(server.anchor, &message);
  }
  shut_down(server, made);
  // Announced last, so a waiter that sees running at 0 does not overlap with the shutdown.
  announce(record, 0, rc::ok);
}

// Splits a file name at its dot, which goes into neither part: PANEL.DAT gives PANEL and DAT. The
// caller's buffers must hold 9 and 4 characters, the closing zeros included.
extern "C" std::uint16_t PARSE_FILENAME(const char* file, char* name, char* extension) noexcept {
  constexpr std::size_t longest_name = 8, longest_extension = 3;
  // Both buffers are emptied first, so a refused name leaves empty strings rather than old text.
  if (name) name[0] = '\0';
  if (extension) extension[0] = '\0';
  if (!file || !name || !extension || file[0] == '\0') return rc::ok;
  if (QEL_VAFN(file, -1) != 1) return msg::bad_file_name;
  const std::string_view whole(file);
  const char* dot = QEL_MCHR(file, '.', static_cast<std::uint16_t>(whole.size()), nullptr);
  const std::size_t name_length = dot ? static_cast<std::size_t>(dot - file) : whole.size();
  const std::string_view rest = dot ? whole.substr(name_length + 1) : std::string_view();
  // Checked before copying; this is what keeps the copies below within the buffers.
  if (name_length > longest_name || rest.size() > longest_extension) return msg::bad_file_name;
  std::memcpy(name, file, name_length);
  name[name_length] = '\0';
  std::ranges::copy(rest, extension);
  extension[rest.size()] = '\0';
  return rc::ok;
}

}  // namespace qel::ui
