// The procedure of every panel window: it keeps the panel list in step with the toolkit and turns what
// the user does on a panel into panel events for the application, as its user exits choose.
#include <algorithm>
#include <cstring>

#include "qel/class_extensions.h"
#include "qel/ui/msg.h"
#include "ui/qeluilib/server.h"

namespace qel::ui {
namespace {

// Looks up the panel's entry for each window message, and for those that matter finds a user exit
// that selects the event, sets the panel busy and sends the event to the application. Messages
// then mostly continue to the window class's former procedure; a return of 0 ends them here. If an
// event cannot be delivered, the connection is closed and its panels go with it, so an entry must
// be looked up again after a failed raise. State that spans several messages, such as
// frame_control, notice_pending and opened, lives in the entry.
constexpr std::uint16_t busy = state_bit::busy;
// The procedure posts these three to its own window, so that their work is done after the current
// message has been dealt with.
constexpr MessageNumber lost_focus_checked = 16385, notice_done = 16386, opened_panel = 16387;
constexpr MessageNumber notice = 4109, opened_from_panel = 4139;
constexpr MessageParameter notice_kind = 2;
constexpr ControlId frame_menu_item = 0x8007;
constexpr MessageParameter alert_indicator_item = make_parameter(system_menu, 0xFFFF);
// Controls whose focus events leave the panel as it was.
constexpr std::uint16_t static_types[] = {6, 7, 12, 28};

MessageResult pass_on(WindowHandle window, MessageNumber message, MessageParameter first,
                      MessageParameter second) {
  const auto procedure = reinterpret_cast<WindowProcedure>(
      Far<void>::from_value(UiServer::instance().panel_class.procedure).get());
  return procedure ? procedure(window, message, first, second)
                   : WinDefWindowProc(window, message, first, second);
}

ToolkitCode set_busy(const PanelEntry& entry) {
  return code_of(
      send_to(entry.handle, entry.id, 0, toolkit_message::set_state, 0, make_parameter(busy, busy)));
}

// The exit that selects an event with `flag`: the panel's own, or that of the control and code.
const UserExit* selecting(const PanelEntry& entry, std::uint16_t flag, ControlId control,
                          std::uint16_t code) {
  // The panel's own exit wins when it has the flag, even if the control has an exit for the same
  // event. A control's exit without the flag counts as none.
  if (entry.panel_exit && (entry.panel_exit->flags & flag) != 0) return entry.panel_exit.get();
  const UserExit* exit = entry.control_exit(control, code);
  return exit && (exit->flags & flag) != 0 ? exit : nullptr;
}

// The application has gone: its connection ends, and with it its panels.
void end_connection_of(const PanelEntry& entry) {
  UiServer& server = UiServer::instance();
  // Copied out, because erasing the connection can free the entry that these are read from.
  const RESNAME reply_to = entry.reply_to;
  const ConnectionHandle handle = entry.handle;
  // Both must match: the handle alone does not identify the connection here.
  const auto found = std::ranges::find_if(server.connections, [&](const Connection& connection) {
    return connection.handle == handle && connection.reply_to == reply_to;
  });
  server.end_alert_of(handle, reply_to);
  if (found != server.connections.end()) server.connections.erase(found);
  server.clear_close_exits(handle);
  PyxCloseConnection(handle);
}

// Only the kind must be given; an event of the whole panel leaves the other words zero.
struct EventWords {
  std::uint16_t kind;
  ControlId control = 0;
  std::uint16_t code = 0;
  std::uint16_t extra = 0;
};

// The toolkit's record of a panel or control window, where the toolkit keeps it; null for another window.
const ToolkitRecord* record_of_window(WindowHandle window) {
  Far<ToolkitRecord> record;
  if (WinSendMsg(window, toolkit_message::read_record, Far<Far<ToolkitRecord>>(&record).value(),
                 record_access) != toolkit_code::done)
    return nullptr;
  return record.get();
}

// What an event of items says beside the items: where they come from, and where the pointer is in what
// the receiving panel shows.
void describe_items(WindowHandle window, const ItemStructure& items, ItemsPart& part) {
  UiServer& server = UiServer::instance();
  part.source_window = items.source;
  part.count = items.count;
  part.mode = items.mode;
  // The items' source is a control, so its parent is asked for the panel. Fields whose record or
  // connection is not found stay zero.
  if (const ToolkitRecord* source_panel = record_of_window(WinQueryWindow(items.source, Relative::parent))) {
    const ConnectionStructure* structure = source_panel->connection.get();
    const ConnectionHandle handle = structure ? structure->connection.get() : 0;
    if (const Connection* owner = server.find(handle)) {
      part.source_sender = Name18::terminated(owner->sender.view());
      part.source_handle = handle;
    }
    part.source_panel = source_panel->panel;
  }
  if (const ToolkitRecord* source = record_of_window(items.source)) part.source_word = source->control;
  Point pointer;
  WinQueryPointerPos(desktop_window, &pointer);
  WinMapWindowPoints(desktop_window, window, &pointer, 1);
  I32 offsets[2] = {};
  WinSendMsg(window, toolkit_message::view_offsets, Far<I32>(offsets).value(), view_offsets_of_panel);
  // The pointer is mapped from the desktop to the window, and then the scrolled distance is added:
  // 40 in the window with an offset of 100 gives 140. A negative sum survives the cast, as
  // move_fields casts it back to a signed value.
  part.x = static_cast<std::uint32_t>(pointer.x + offsets[0]);
  part.y = static_cast<std::uint32_t>(pointer.y + offsets[1]);
}

struct ItemWords {
  U16 first;
  U16 second;
};

// Sends the event to the application that got the panel. A failure means that it has gone.
Result send_event(WindowHandle window, const EventWords& words, const UserExit& exit,
                  const ItemStructure* items = nullptr) {
  UiServer& server = UiServer::instance();
  PanelEntry* entry = server.panel_of_window(window);
  if (!entry) return msg::request_failed;
  const std::size_t count = items ? items->count.get() : 0;
  const std::size_t size = sizeof(DataPartLength) + sizeof(PanelEvent) +
                           (items ? sizeof(ItemsPart) + count * sizeof(ItemWords) : 0);
  Message event = new_message(panel_event, server.own_name.view(), entry->receiver.view(), size);
  Result result = event ? rc::ok : rc::no_memory;
  if (event && items) {
    const ByteSpan data = event->data();
    ItemsPart part{};
    describe_items(window, *items, part);
    std::memcpy(data.data() + sizeof(PanelEvent), &part, sizeof part);
    const ContainerRecord* records = items->records.get();
    auto* listed = reinterpret_cast<ItemWords*>(data.data() + sizeof(PanelEvent) + sizeof part);
    for (std::size_t index = 0; index < count && records; ++index) {
      // A copy gets an id of its own; the toolkit's record keeps its container at +70, so both words come
      // from the id, which is the item's in the container that it leaves.
      const bool copying = words.kind == event::items_dropped && items->mode == item_mode::copy;
      // With the counter at 7 and an item of id 3, a copy is listed as 8, 3 and a move as 3, 3.
      // The first id is the one for the target, the second the one in the source.
      listed[index].first = copying ? ++server.item_counter : records[index].id.get();
      listed[index].second = records[index].id;
    }
  }
  if (event) {
    auto& body = *event->body<PanelEvent>();
    body.control = words.control;
    body.code = words.code;
    body.kind = words.kind;
    body.extra = words.extra;
    body.user_exit = exit.values[0];
    body.connection_record = entry->application_value;
    body.event_record = exit.values[1];
    body.user_data = exit.values[2];
    body.panel = entry->id;
    body.uicb = Name18::terminated(entry->reply_to.view());
    body.opened_panel = entry->opened;
    result = deliver(event);
  }
  if (result != rc::ok) {
    // Copied first: closing the connection frees the panel's entry.
    const PanelEntry gone = {.handle = entry->handle, .reply_to = entry->reply_to};
    end_connection_of(gone);
  }
  return result;
}

// Sets the panel busy and sends the event; the result is the failure, logged.
bool raise(WindowHandle window, PanelEntry& entry, const EventWords& words, const UserExit& exit,
           bool set_busy_first = true, const ItemStructure* items = nullptr) {
  if (set_busy_first) {
    if (const ToolkitCode code = set_busy(entry)) {
      UiServer::instance().log(UiServer::mapped(code));
      return false;
    }
  }
  // The exit belongs to the panel's entry; a copy keeps its values good while send_event sends
  // messages of its own.
  const UserExit copied = exit;
  if (const Result failure = send_event(window, words, copied, items)) {
    UiServer::instance().log(failure);
    return false;
  }
  return true;
}

// Frees the entry, so the caller's reference is dead afterwards.
void panel_destroyed(PanelEntry& entry) {
  UiServer& server = UiServer::instance();
  std::erase_if(server.panels, [&](const auto& kept) { return kept.get() == &entry; });
}

// The frame is two levels above the panel's window.
bool is_active_frame(WindowHandle panel_window) {
  const WindowHandle frame = WinQueryWindow(WinQueryWindow(panel_window, Relative::parent), Relative::parent);
  return WinQueryActiveWindow(desktop_window) == frame;
}

}  // namespace

// Leaving the switch by break hands the message on to the former procedure; return 0 keeps it from
// there. Windows without an entry are passed on at once.
MessageResult panel_procedure(WindowHandle window, MessageNumber message, MessageParameter first,
                              MessageParameter second) {
  UiServer& server = UiServer::instance();
  PanelEntry* entry = server.panel_of_window(window);
  if (!entry) return pass_on(window, message, first, second);
  const ControlId control = low_word(first);
  const std::uint16_t code = high_word(first);

  switch (message) {
    case toolkit_message::close_panel:
      // A nonzero parameter removes the entry before the message is passed on, and nothing below
      // the switch uses it.
      if (first != 0) {
        panel_destroyed(*entry);
        break;
      }
      if (entry->close_exit && entry->panel_exit && (entry->panel_exit->flags & event::close_asked) != 0) {
        // Once the application has been asked, the close is held back here. If the event cannot be
        // sent, the close goes ahead.
        if (raise(window, *entry, {.kind = event::close_asked}, *entry->panel_exit)) return 0;
      }
      break;

    case toolkit_message::selected: {
      const std::uint16_t bits = low_word(second);
      // Bit 2 is tested first, so bits 3 gives extended_selection; 1 gives chosen and 0 gives
      // selected.
      const std::uint16_t flag = (bits & 2) != 0   ? event::extended_selection
                                 : (bits & 1) != 0 ? event::chosen
                                                   : event::selected;
      const UserExit* exit = selecting(*entry, flag, control, code);
      // In this state selections raise no event; the one whose code is frame_menu_item ends it.
      if (entry->frame_control == frame_menu_item) {
        if (code == frame_menu_item) entry->frame_control = 0;
        break;
      }
      if ((control == menu_bar || control == system_menu) && bits == 1) entry->frame_control = control;
      if (!exit) break;
      // Must be read before the next line overwrites frame_control. A choice from the menu bar
      // with bits 1 has just set it, so that event goes out without making the panel busy.
      const bool busy_first = entry->frame_control == 0;
      entry->frame_control = control == menu_bar || control == system_menu ? code : 0;
      raise(window, *entry, {.kind = flag, .control = control, .code = code}, *exit, busy_first);
      // A failed send can have freed the entry, so it is looked up anew before it is touched.
      if ((entry = server.panel_of_window(window))) entry->opened = 0;
      server.last_opened = 0;
      break;
    }

    case toolkit_message::focus: {
      if (!is_active_frame(window)) break;
      // Whether the whole frame lost the focus is checked later, through a posted message, when
      // the change of focus has gone through.
      if (second == 0) WinPostMsg(window, lost_focus_checked, 0, 0);
      const std::uint16_t flag = second != 0 ? event::focus_gained : event::focus_lost;
      const std::uint16_t state =
          reply_of(send_to(entry->handle, entry->id, 0, toolkit_message::query_state, 0, 254));
      // A panel that is already busy reports no loss of focus, but it still reports a gain.
      if (state == busy && second == 0) break;
      const UserExit* exit = selecting(*entry, flag, control, code);
      if (!exit) break;
      bool busy_first = entry->frame_control == 0;
      // The mark is used up by one focus event: that one leaves the panel as it was, and the next
      // can set it busy again.
      if (!busy_first) entry->frame_control = 0;
      const std::uint16_t type =
          reply_of(send_to(entry->handle, entry->id, control, extension_message::query_type, 0, 0));
      if (std::ranges::find(static_types, type) != std::end(static_types)) busy_first = false;
      raise(window, *entry, {.kind = flag, .control = control, .code = code}, *exit, busy_first);
      break;
    }

    case notice: {
      // While this is set, command messages raise no event.
      entry->notice_pending = true;
      const UserExit* exit =
          second == notice_kind ? selecting(*entry, event::control_notice, control, code) : nullptr;
      if (exit &&
          raise(window, *entry, {.kind = event::control_notice, .control = control, .code = code}, *exit))
        return 0;
      // Uses the window and not the entry, which a failed raise may have freed.
      WinPostMsg(window, notice_done, 0, 0);
      break;
    }

    case toolkit_message::command: {
      if (first == alert_indicator_item) {
        const UiServer::AlertState& alert = server.alert;
        if (alert.indicated) {
          // Copied before the call, so the name does not depend on the alert state while the
          // action is being sent.
          const RESNAME owner = alert.owner_reply_to;
          if (const Result failure = send_alert_action(1, 0, owner)) server.log(failure);
        }
        break;
      }
      if (entry->notice_pending) break;
      const UserExit* exit = selecting(*entry, event::command, control, code);
      if (!exit) break;
      // The high word counts only when bit 4 is set: 0x00120004 gives 0x12, and 0x00120000 gives
      // 0.
      const std::uint16_t extra = (second & 4) != 0 ? high_word(second) : 0;
      raise(window, *entry, {.kind = event::command, .control = control, .code = code, .extra = extra},
            *exit);
      break;
    }

    case toolkit_message::item_opened:
    case toolkit_message::drop: {
      const std::uint16_t flag =
          message == toolkit_message::drop ? event::items_dropped : event::items_noticed;
      const auto* items = Far<ItemStructure>::from_value(second).get();
      const UserExit* exit = items ? selecting(*entry, flag, control, 0) : nullptr;
      // Without an item structure no exit is sought and no event is raised.
      if (exit) raise(window, *entry, {.kind = flag, .control = control}, *exit, true, items);
      if (message == toolkit_message::drop) {
        // A drop reaches the former procedure whether or not an event was sent, but its result is
        // replaced by 0.
        pass_on(window, message, first, second);
        return 0;
      }
      break;
    }

    case opened_from_panel:
      entry->opened = high_word(second);
      server.last_opened = high_word(second);
      // The new panel is registered from a posted message, which carries its id in the second
      // parameter.
      WinPostMsg(window, opened_panel, 0, high_word(second));
      break;

    case lost_focus_checked:
      // If the frame is active again by now, the focus only moved within it and the menu state is
      // kept.
      if (!is_active_frame(window)) entry->frame_control = 0;
      return 0;
    case notice_done:
      entry->notice_pending = false;
      return 0;
    case opened_panel:
      // Its events go where those of the panel that opened it go.
      if (const Result failure =
              register_panel(entry->handle, static_cast<PanelId>(second), entry->receiver, entry->reply_to))
        server.log(failure);
      return 0;
    default:
      break;
  }
  return pass_on(window, message, first, second);
}

}  // namespace qel::ui
