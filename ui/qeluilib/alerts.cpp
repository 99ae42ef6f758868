// The alert indication: while an application says that alerts wait, every panel with a system menu shows
// the alert picture beside it, and a choice of it, or of the pop-up message, tells that application.
#include <algorithm>
#include <cstring>

#include "platform/processes/modules.h"
#include "qel/segments.h"
#include "qel/ui/msg.h"
#include "ui/qeluilib/server.h"

namespace qel::ui {
namespace {

constexpr std::size_t reply_to = 4;
constexpr std::uint16_t remove_indication = 0, indicate = 1;
constexpr std::uint16_t alert_picture = 202;
constexpr std::uint16_t indicator_item = 0xFFFF;
constexpr std::uint16_t indicator_shown = 2;
constexpr MessageNumber alert_message = 206;
constexpr PanelId alert_message_panel = 32;
constexpr std::uint16_t show_alerts = 255;
constexpr std::uint16_t priority_of_selection = 9, priority_of_other = 8;

struct AlertRequest {
  U32 handle;
  Name18 uicb;
  U16 kind;
  Token values[3];  // the two alert exits, the alert action record
  U16 insert_count;
};
static_assert(sizeof(AlertRequest) == 38);

// The module of the alert picture: file 1 of the node's files, loaded once for the UI thread's life.
Result load_alert_module(UiServer& server) {
  if (server.alert_module != 0) return rc::ok;
  const UiConfiguration& configuration = *server.configuration;
  std::string path(configuration.files[0].directory.data(),
                   strnlen(configuration.files[0].directory.data(), configuration.files[0].directory.size()));
  if (!path.empty()) {
    const SharedDataSegment* shared = shared_data();
    const char separator = shared && shared->path_separator != '\0' ? shared->path_separator : '\\';
    if (path.back() != separator) path += separator;
  }
  const auto& parts = configuration.parts[0];
  path += std::string(parts.name.data(), strnlen(parts.name.data(), parts.name.size())) + "." +
          std::string(parts.extension.data(), strnlen(parts.extension.data(), parts.extension.size()));
  char failure[100]{};
  ModuleHandle module = 0;
  if (const Result loaded = DosLoadModule(failure, sizeof failure, path.c_str(), &module)) return loaded;
  server.alert_module = module;
  return rc::ok;
}

// Puts the alert picture beside the panel's system menu, or takes it away.
Result show_indicator(const PanelEntry& entry, bool show) {
  UiServer& server = UiServer::instance();
  server.alert_bitmap = 0;
  if (const Result loaded = load_alert_module(server)) return loaded;
  // The item and the cleared record that ends the list.
  MenuEntryRecord item[2]{};
  item[0].item = indicator_item;
  item[0].menu = system_menu;
  if (show) {
    const std::int32_t size = WinQuerySysValue(desktop_window, SystemValue::icon_size);
    const PresentationSpace space = WinGetPS(desktop_window);
    server.alert_bitmap = GpiLoadBitmap(space, server.alert_module, alert_picture, size, size);
    WinReleasePS(space);
    if (server.alert_bitmap == 0) return msg::request_failed;
    item[0].style = menu_entry_style::picture;
    item[0].picture_handle = server.alert_bitmap;
    item[0].picture_number = alert_picture;
    item[0].shown = indicator_shown;
    item[0].position = menu_end;
  }
  return UiServer::mapped(
      code_of(send_to(entry.handle, entry.id, system_menu, toolkit_message::insert_menu_entries, 0,
                      Far<MenuEntryRecord>(item).value())));
}

bool has_system_menu(const PanelEntry& entry) {
  const std::uint32_t sized = send_to(entry.handle, entry.id, 0, toolkit_message::children, 0, 0);
  if (code_of(sized) != toolkit_code::done) return false;
  std::vector<U16> ids(reply_of(sized) / sizeof(U16));
  if (ids.empty() || code_of(send_to(entry.handle, entry.id, 0, toolkit_message::children, 0,
                                     Far<U16>(ids.data()).value())) != toolkit_code::done)
    return false;
  return std::ranges::any_of(ids, [](const U16& id) { return id == system_menu; });
}

// 5717 when panels with a system menu are there and none of them took the change.
Result indicate_on_all_panels(bool show) {
  bool any = false, taken = false;
  for (const auto& entry : UiServer::instance().panels) {
    if (!has_system_menu(*entry)) continue;
    any = true;
    if (show_indicator(*entry, show) == rc::ok) taken = true;
  }
  return any && !taken ? msg::request_failed : rc::ok;
}

}  // namespace

Result indicate_on_new_panel(const PanelEntry& entry) {
  const UiServer& server = UiServer::instance();
  if (!server.alert.indicated || !has_system_menu(entry)) return rc::ok;
  return show_indicator(entry, true);
}

void UiServer::end_alert_of(ConnectionHandle handle, const RESNAME& reply_to) {
  if (!alert.indicated || alert.owner_handle != handle || alert.owner_reply_to != reply_to) return;
  indicate_on_all_panels(false);
  alert = {};
}

Result send_alert_action(std::uint16_t action, std::uint16_t second_word, const RESNAME& reply_to) {
  UiServer& server = UiServer::instance();
  const UiServer::AlertState alert = server.alert;
  const Connection* owner = server.find(alert.owner_reply_to, alert.owner_handle);
  if (!alert.indicated || !owner) return msg::not_connected;
  const RESNAME sender = owner->sender;
  const std::uint32_t application_value = owner->application_value;
  Message message = new_message(alert_action, server.own_name.view(), sender.view(),
                                sizeof(DataPartLength) + sizeof(AlertAction));
  Result result = message ? rc::ok : rc::no_memory;
  if (message) {
    message->priority = action == 1 ? priority_of_selection : priority_of_other;
    auto& body = *message->body<AlertAction>();
    body.action = action;
    body.second_word = second_word;
    body.connection_record = application_value;
    body.alert_exit = action == 1 ? alert.values[0] : alert.values[1];
    body.action_record = alert.values[2];
    body.uicb = Name18::terminated(reply_to.view());
    result = deliver(message);
  }
  if (result != rc::ok) {
    // The owner has gone: its indication ends with its connection.
    const auto found = std::ranges::find_if(server.connections, [&](const Connection& connection) {
      return connection.handle == alert.owner_handle && connection.reply_to == alert.owner_reply_to;
    });
    if (found != server.connections.end()) {
      server.close_departed(found);
    } else {
      server.end_alert_of(alert.owner_handle, alert.owner_reply_to);
    }
  }
  return result;
}

void alert_indication(Request& request) {
  UiServer& server = UiServer::instance();
  const AlertRequest* head = request.body<AlertRequest>();
  if (!head || !std::memchr(head->uicb.data(), '\0', Name18::size())) {
    request.answer(msg::request_failed, reply_to);
    return;
  }
  const RESNAME owner_name(name_at(head->uicb.data()));
  const Connection* connection = server.find(owner_name, head->handle);
  if (!connection) {
    request.answer(msg::not_connected, reply_to);
    return;
  }
  if (server.configuration->alert_indication != 1) {
    request.answer(msg::indication_not_enabled, reply_to);
    return;
  }
  const bool own = server.alert.indicated && server.alert.owner_handle == head->handle &&
                   server.alert.owner_reply_to == owner_name;
  const std::uint16_t kind = head->kind;
  if (kind == indicate) {
    if (server.alert.indicated && !own) {
      request.answer(msg::alert_owned, reply_to);
      return;
    }
    const std::optional<std::vector<MessageInsert>> inserts =
        insert_table(request.data(), sizeof(AlertRequest), head->insert_count);
    if (!inserts) {
      request.answer(msg::request_failed, reply_to);
      return;
    }
    if (!server.alert.indicated) {
      if (const Result shown = indicate_on_all_panels(true)) {
        request.answer(shown, reply_to);
        return;
      }
    }
    server.alert = {.indicated = true,
                    .values = {head->values[0], head->values[1], head->values[2]},
                    .owner_handle = head->handle,
                    .owner_reply_to = owner_name};
    bool act = false;
    if (server.configuration->alert_pop_up == 1) {
      std::uint16_t answer = 0;
      const ToolkitCode code =
          PyxShowMessage(head->handle, alert_message, 1, alert_message_panel, 0, inserts->data(),
                         static_cast<std::uint16_t>(inserts->size()), nullptr, nullptr, 0, &answer);
      if (code != toolkit_code::done) {
        request.answer(UiServer::mapped(code), reply_to);
        return;
      }
      act = answer == show_alerts;
    }
    request.answer(rc::ok, reply_to);
    if (act) {
      if (const Result failure = send_alert_action(2, show_alerts, owner_name)) server.log(failure);
    }
    return;
  }
  if (kind == remove_indication) {
    if (server.alert.indicated && !own) {
      request.answer(msg::alert_owned, reply_to);
      return;
    }
    if (own) server.end_alert_of(head->handle, owner_name);
    request.answer(rc::ok, reply_to);
    return;
  }
  request.answer(msg::bad_indication, reply_to);
}

}  // namespace qel::ui
