// What the UI thread keeps: the applications' connections, their panels and the requests' answers. Only
// the UI thread reaches it, so it needs no lock.
#pragma once

#include <array>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "qel/messaging.h"
#include "qel/toolkit.h"
#include "qel/ui_protocol.h"
#include "qel/ui_server.h"

namespace qel::ui {

struct Connection {
  ConnectionHandle handle = 0;
  WindowHandle object_window = 0;
  RESNAME reply_to;  // the UICB's name, to which answers go
  RESNAME sender;    // the application
  std::uint32_t application_value = 0;
};

// A user exit of a panel, or of one notification of one of its controls.
struct UserExit {
  std::uint16_t flags = 0;
  std::uint32_t values[3]{};
  ControlId control = 0;
  std::uint16_t code = 0;
};

struct PanelEntry {
  std::uint32_t application_value = 0;
  ConnectionHandle handle = 0;
  std::vector<std::byte> user_data;  // its first word is its length; empty when there is none
  RESNAME receiver;                  // who gets the panel's events
  RESNAME reply_to;
  std::unique_ptr<UserExit> panel_exit;
  std::list<UserExit> control_exits;  // by control and notification code
  PanelId id = 0;
  WindowHandle window = 0;
  bool close_exit = false;
  ControlId frame_control = 0;
  bool notice_pending = false;
  PanelId opened = 0;

  const UserExit* control_exit(ControlId control, std::uint16_t code) const;
};

class UiServer {
 public:
  static UiServer& instance();

  // Results of toolkit calls as the answers give them.
  static Result mapped(ToolkitCode code);

  AnchorBlock anchor = 0;
  QueueHandle queue = 0;
  WindowHandle ui_window = 0;
  WindowHandle object_window = 0;
  RESNAME own_name;
  const UiConfiguration* configuration = nullptr;
  ToolkitClass panel_class{};
  std::list<Connection> connections;
  std::list<std::unique_ptr<PanelEntry>> panels;  // the newest first
  RESNAME last_sender, last_reply_to;
  std::string application_name;
  PanelId last_opened = 0;
  std::uint16_t item_counter = 30000;
  std::array<char, 16000> text{};

  // Alerts wait while `indicated`: the owner's connection said so, with the values of its alert actions.
  struct AlertState {
    bool indicated = false;
    std::uint32_t values[3]{};
    ConnectionHandle owner_handle = 0;
    RESNAME owner_reply_to;
  };
  AlertState alert;
  std::uint16_t alert_module = 0;  // the module of the alert picture, once loaded
  std::uint32_t alert_bitmap = 0;

  Connection* find(const RESNAME& reply_to, ConnectionHandle handle);
  Connection* find(ConnectionHandle handle);
  PanelEntry* panel_of_window(WindowHandle window);
  // Clears the close-exit marks of a connection's panels, or of one of them.
  void clear_close_exits(ConnectionHandle handle, PanelId panel = 0);
  // The alert indication of this connection ends, and the panels no longer show it.
  void end_alert_of(ConnectionHandle handle, const RESNAME& reply_to);
  // Ends a connection whose application has gone; false when the toolkit would not close it.
  bool close_departed(std::list<Connection>::iterator connection);
  void log(Result message, Result reason = 0, std::string_view destination = {}, std::string_view origin = {},
           std::vector<std::string> inserts = {}) const;
};

// A request as the object window takes it: the message and its body, which is only as long as its data
// part says and is checked against that.
class Request {
 public:
  explicit Request(MessageHeader* message) : message_(message) {}

  template <class Body>
  Body* body() {
    const ByteSpan data = message_->data();
    return data.size() >= sizeof(Body) ? reinterpret_cast<Body*>(data.data()) : nullptr;
  }
  ByteSpan data() { return message_->data(); }
  MessageHeader& header() { return *message_; }
  Message& message() { return message_; }

  static constexpr std::size_t keep_destination = SIZE_MAX;
  // Answers to the reply-to name at `reply_to` in the body (or to MSGDST as it stands): with the data part as
  // it stands when `keep_data`, else without. A failure other than 0 and 65 is logged.
  Result answer(Result result, std::size_t reply_to, bool keep_data = false, Result reason = 0);

 private:
  Message message_;
};

// Executes a request or notification, which it owns from now on, and answers it.
void execute(MessageHeader* message);

// The request handlers of the object window.
void connect(Request& request);
void disconnect(Request& request);
void get_panel(Request& request);
void display_panel(Request& request);
void set_user_exit(Request& request);
void panel_action(Request& request);
void departure(Request& request);
void display_message(Request& request);
void alert_indication(Request& request);

// Tells the owner of the alert indication that the operator wants the alerts: action 1 from the picture
// of a panel, 2 from the pop-up message. A failure ends the owner's connection.
Result send_alert_action(std::uint16_t action, std::uint16_t second_word, const RESNAME& reply_to);
// A panel made while alerts wait shows the picture at once.
Result indicate_on_new_panel(const PanelEntry& entry);

// The toolkit's insert table from `count` inserts of the request's data at `at`; their texts stay where
// they lie. Empty when the inserts are more than the toolkit takes or do not lie whole in the data.
std::optional<std::vector<MessageInsert>> insert_table(ByteView data, std::size_t at, std::uint16_t count);
// What every request gets while the UI thread does not run.
inline constexpr std::size_t reply_to_offset(MessageType type) {
  return type == connect_request ? 8 : type == message_request || type == panel_action_request ? 6 : 4;
}

// Registers a panel that the toolkit has made: its entry, found from its record, and the alert indicator.
Result register_panel(ConnectionHandle handle, PanelId panel, const RESNAME& sender, const RESNAME& reply_to);

MessageResult panel_procedure(WindowHandle window, MessageNumber message, MessageParameter first,
                              MessageParameter second);

// One toolkit message to a panel (control 0) or a control of it.
std::uint32_t send_to(ConnectionHandle handle, std::uint32_t panel, ControlId control, std::uint16_t message,
                      MessageParameter first, MessageParameter second);
inline ToolkitCode code_of(std::uint32_t sent) { return low_word(sent); }
inline std::uint16_t reply_of(std::uint32_t sent) { return high_word(sent); }

}  // namespace qel::ui
