/*
 * Builds panels from templates as nested windows, answers the messages sent to those windows, and
 * gives programs the C functions that drive them. PyxStart registers the window classes and reads
 * the shared files, PyxOpenConnection adds a connection with files of its own, PyxGetPanel builds
 * a hidden panel and PyxDisplayPanel shows it. The one Toolkit object owns the connections, these
 * own their panels, and these own their controls; the window procedures search this tree for the
 * window they are called with. A message sent to a program can end with its panel destroyed, so
 * code that goes on afterwards finds the panel again by handle and id.
 */
#include "platform/toolkit/toolkit.h"

#include "platform/window_system/desktop.h"
#include "platform/window_system/widgets.h"
#include "qel/notebook.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstring>

namespace qel::platform::toolkit {
namespace {

// The classes that every panel is made of, beside the controls'.
constexpr const char* frame_class = "PYXWCFRAME";
// Shares frame_procedure with the frame; the window handle tells the two apart there.
constexpr const char* client_class = "PYXWCCLIENT";
// Also the class of a notebook page's window, so panel_procedure must check which of the two it
// was called for.
constexpr const char* panel_class = "PYXWCPANEL";
constexpr const char* menu_class = "PYXWCMENU";
// The lowest id of a panel that a program gets.
constexpr PanelId first_panel_id = 33;
// What a text query gives at most, its end included.
constexpr std::size_t text_room = 256;

// "LISTBOX" becomes "PYXWCLISTBOX". The result must be a name that PyxStart registers, or no
// window can be made of it.
std::string full_class_name(const std::string& name) { return "PYXWC" + name; }

// The kind word of a control's data: an entry field's 1 and a multi-line field's 2, a button's kind byte
// (a push button, 2, which is no class's type code), a spin group's type word.
std::uint16_t kind_of(const std::string& class_name) {
  static const std::map<std::string, std::uint16_t> kinds{
      {"ENTRYFIELD", 1}, {"MLE", 2}, {"BUTTON", 2}, {"SPINGROUP", 36}};
  // A class that is not in the table has the kind word 0.
  const auto found = kinds.find(class_name);
  return found == kinds.end() ? 0 : found->second;
}

// For these classes make_controls itself adds an item for each entry of the template, numbered
// from 1.
bool takes_entries_as_items(const std::string& class_name) {
  return class_name == "LISTBOX" || class_name == "GROUP" || class_name == "OUTPUTF";
}

}  // namespace

// The entry is 0 for an item itself and counts from 1 for the entries of a spin group's list. The
// pointer leads into the items vector, so it holds only until an item is added or removed.
ControlItem* Control::item(std::uint16_t id, std::uint16_t entry) {
  const auto found = std::ranges::find_if(
      items, [&](const ControlItem& item) { return item.id == id && item.entry == entry; });
  return found == items.end() ? nullptr : &*found;
}

// Puts the address of the control's data into its window, and the address and count of the items
// into that data. Call it again whenever items were added or removed: the vector may have moved,
// and the window would lead to the old place. Without items the address is null.
void Control::publish() {
  data.items = items.empty() ? Far<ControlItem>() : Far<ControlItem>(items.data());
  data.item_count = static_cast<std::uint16_t>(items.size());
  WinSetWindowULong(window, control_data_word, Far<ControlData>(&data).value());
}

// Made at the first call and shared by the window procedures and the C functions.
Toolkit& Toolkit::instance() {
  static Toolkit toolkit;
  return toolkit;
}

Connection* Toolkit::find_connection(ConnectionHandle handle) {
  const auto found = connections.find(handle);
  return found == connections.end() ? nullptr : found->second.get();
}

// Null when the connection or the panel is unknown. The pointer holds until destroy_panel erases
// the panel, so keep the handle and the id, not the pointer, across a message to the program.
Panel* Toolkit::find_panel(ConnectionHandle handle, PanelId id) {
  Connection* connection = find_connection(handle);
  if (!connection) return nullptr;
  const auto found = connection->panels.find(id);
  return found == connection->panels.end() ? nullptr : found->second.get();
}

// The frame, the client, the panel window and the notebook pages all lead to the panel, so a
// caller that must know which one it has compares the handle itself. A control's window is not
// found here. Nor is a window still being created, because its handle is stored after
// WinCreateWindow returns.
Panel* Toolkit::panel_of_window(WindowHandle window) {
  for (auto& [handle, connection] : connections) {
    for (auto& [id, panel] : connection->panels) {
      if (panel->window == window || panel->frame == window || panel->client == window ||
          panel->pages.contains(window)) {
        return panel.get();
      }
    }
  }
  return nullptr;
}

// Searches the controls of all panels. The panel is written only when a control is found, so the
// caller's variable keeps its value otherwise.
Control* Toolkit::control_of_window(WindowHandle window, Panel** panel_found) {
  for (auto& [handle, connection] : connections) {
    for (auto& [id, panel] : connection->panels) {
      for (auto& [control_id, control] : panel->controls) {
        if (control->window != window) continue;
        if (panel_found) *panel_found = panel.get();
        return control.get();
      }
    }
  }
  return nullptr;
}

// A notice is dropped while the panel is busy or on its way out. WinSendMsg returns after the
// receiver has run, and that may have destroyed the panel, so nothing here touches it afterwards.
void Toolkit::notify(Panel& panel, MessageNumber message, MessageParameter first, MessageParameter second) {
  if ((panel.state & state_bit::busy) != 0 || panel.destroying) return;
  WinSendMsg(panel.window, message, first, second);
}

// The panel's id and its template's id may differ, so one template can serve several panels. The
// frame is made first, then the client in it, the panel window in that, the menus and at last the
// controls; a failure after the frame takes the whole panel away again.
ToolkitCode Toolkit::make_panel(Connection& connection, PanelId id, std::uint16_t template_id) {
  const PanelTemplate* found = find_in_files(connection, template_id, &PanelFile::panels);
  if (!found) return toolkit_code::no_template;
  const PanelTemplate& made = *found;

  auto panel = std::make_unique<Panel>();
  panel->connection = &connection;
  panel->id = id;
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Centred on the primary screen: 640 wide on 1920 starts at 640. A panel larger than the screen
  // would start below 0 and is moved to 0.
  const int x = screen ? std::max(0, (screen->geometry().width() - made.width) / 2) : 0;
  const int y = screen ? std::max(0, (screen->geometry().height() - made.height) / 2) : 0;
  // Made without the visible style, so the panel stays hidden until PyxDisplayPanel. When this
  // fails there is nothing to undo, since the panel is not in the connection yet.
  panel->frame = WinCreateWindow(desktop_window, frame_class, made.title.c_str(), 0, x, y, made.width,
                                 made.height, 0, top_of_siblings, id, nullptr, nullptr);
  if (panel->frame == 0) return toolkit_code::no_window;
  // From here on the windows are the panel's, and the frame takes them all away.
  Panel& kept = *panel;
  // The move empties the pointer, so the reference is taken before it; the Panel itself stays
  // where it is. It must be in the map before the inner windows are made, because destroy_panel
  // and the procedures work through the map.
  connection.panels[id] = std::move(panel);
  kept.client = WinCreateWindow(kept.frame, client_class, "", window_style::visible, 0, 0, made.width,
                                made.height, kept.frame, top_of_siblings, 0, nullptr, nullptr);
  kept.window = WinCreateWindow(kept.client, panel_class, made.title.c_str(), window_style::visible, 0, 0,
                                made.width, made.height, kept.frame, top_of_siblings, id, nullptr, nullptr);
  kept.record.window = kept.window;
  // The connection lives on the heap and outlives its panels, so the record may point into it.
  kept.record.connection = &connection.structure;
  kept.record.panel = id;
  WinSetWindowULong(kept.window, control_data_word, Far<ControlData>(&kept.data).value());
  // Checked after both calls, as destroy_panel clears up in either case.
  if (kept.client == 0 || kept.window == 0) {
    destroy_panel(kept);
    return toolkit_code::no_window;
  }
  if (made.system_menu) make_system_menu(kept);
  if (!made.menu.empty()) make_menu_bar(kept, made.menu);
  // Depth 0 is the panel itself; the pages of its notebooks count from 1.
  if (const ToolkitCode code = make_controls(kept, kept.window, made.controls, 0);
      code != toolkit_code::done) {
    destroy_panel(kept);
    return code;
  }
  return toolkit_code::done;
}

// Makes the controls of one template on the parent window, calling itself for prompts and for
// notebook pages. It returns at the first failure without undoing anything, because make_panel
// then destroys the whole panel.
ToolkitCode Toolkit::make_controls(Panel& kept, WindowHandle parent,
                                   const std::vector<ControlTemplate>& controls, int depth) {
  // Pages of notebooks inside pages, but never a page that shows itself again and again.
  constexpr int deepest_page = 4;
  // Depths 0 to 4 pass, so a page may lie four notebooks deep; the fifth is refused.
  if (depth > deepest_page) return toolkit_code::bad_template;
  Connection& connection = *kept.connection;
  for (const ControlTemplate& control_made : controls) {
    const bool own_class = !control_made.user_class.empty();
    // A program's class must have been registered with PyxRegisterUserClass, which fills this set.
    if (own_class && !user_classes.contains(control_made.user_class)) return toolkit_code::user_class_unknown;
    // Ids are unique across the whole panel, its prompts and pages included, because they share
    // one map.
    if (kept.controls.contains(control_made.id)) return toolkit_code::bad_template;
    // Left, bottom, right and top: a control at 10, 20 that is 100 wide and 30 high gives 10, 20,
    // 110, 50. add_control turns this back into a size.
    const Rectangle place{control_made.x, control_made.y, control_made.x + control_made.width,
                          control_made.y + control_made.height};
    Control* made = add_control(kept, parent, own_class ? control_made.user_class : control_made.class_name,
                                !own_class, control_made.id, place, window_style::visible);
    if (!made) return toolkit_code::no_window;
    Control& placed = *made;
    // A program's own class gets a window and a record. The data, prompts, items and widget below
    // are not made for it.
    if (own_class) continue;
    placed.data.kind = kind_of(control_made.class_name);
    placed.data.style = control_made.style;
    placed.data.base_id = control_made.id;
    // When several buttons are marked as default, the first one stays.
    if (control_made.is_default && kept.default_button == 0) kept.default_button = control_made.id;
    // Prompts are controls in their own right on the same parent, so the depth does not grow.
    // Their ids are then listed in this control's data.
    if (const ToolkitCode code = make_controls(kept, parent, control_made.prompts, depth);
        code != toolkit_code::done)
      return code;
    for (const ControlTemplate& prompt : control_made.prompts) {
      placed.data.subordinates[placed.data.subordinate_count] = prompt.id;
      placed.data.subordinate_count = static_cast<std::uint16_t>(placed.data.subordinate_count + 1);
    }
    if (takes_entries_as_items(control_made.class_name)) {
      for (std::size_t entry = 0; entry < control_made.entries.size(); ++entry) {
        ControlItem item;
        // Three entries become the items 1, 2 and 3, the numbers by which messages address them.
        item.id = static_cast<std::uint16_t>(entry + 1);
        placed.items.push_back(item);
      }
    }
    if (!make_control_widget(kept, placed, control_made)) return toolkit_code::no_notebook;
    if (control_made.class_name == "COMBOBOX" && control_made.base != 0) {
      if (const ToolkitCode code = make_combination_parts(kept, parent, placed, control_made.base);
          code != toolkit_code::done)
        return code;
    }
    // Published once the items stand, and before the pages, whose making sends messages to the
    // notebook.
    placed.publish();
    // Each page of a notebook shows the controls of a panel template, which are the panel's own.
    for (std::size_t page = 0; page < control_made.page_panels.size() && page < placed.items.size(); ++page) {
      // Page n of the template belongs to item n of the notebook, so the loop ends with the
      // shorter of the two lists.
      const PanelTemplate* shown =
          find_in_files(connection, control_made.page_panels[page], &PanelFile::panels);
      if (!shown) return toolkit_code::no_template;
      // The page lies in the notebook's inner window and is made hidden, with the id 0, since it
      // is no control of the panel.
      const WindowHandle page_window =
          WinCreateWindow(placed.inner, panel_class, shown->title.c_str(), 0, 0, 0, shown->width,
                          shown->height, placed.inner, top_of_siblings, 0, nullptr, nullptr);
      if (page_window == 0) return toolkit_code::no_window;
      // With its window in this set, panel_of_window leads from the page to the panel.
      kept.pages.insert(page_window);
      WinSendMsg(placed.inner, notebook_message::set_page_window, placed.items[page].id, page_window);
      // The page's controls go into the panel's own map, so a program addresses them like those
      // outside the notebook.
      if (const ToolkitCode code = make_controls(kept, page_window, shown->controls, depth + 1);
          code != toolkit_code::done) {
        return code;
      }
    }
  }
  return toolkit_code::done;
}

// Makes the window and the Control and puts it into the panel. Null when the window can't be made,
// and the panel is then unchanged. An id that is already in the panel would have its Control
// replaced, so the caller must check first, as make_controls does.
Control* Toolkit::add_control(Panel& panel, WindowHandle parent, const std::string& class_name, bool ours,
                              ControlId id, const Rectangle& place, std::uint32_t style) {
  auto control = std::make_unique<Control>();
  control->class_name = class_name;
  const std::string window_class = ours ? full_class_name(class_name) : class_name;
  // Each new window goes below its siblings, so the windows lie in the order of the template with
  // the first on top. The parent is the owner too.
  control->window = WinCreateWindow(parent, window_class.c_str(), "", style, place.left, place.bottom,
                                    place.right - place.left, place.top - place.bottom, parent,
                                    bottom_of_siblings, id, nullptr, nullptr);
  if (control->window == 0) return nullptr;
  control->record.window = control->window;
  control->record.connection = &panel.connection->structure;
  control->record.control = id;
  control->record.panel = panel.id;
  Control* made = control.get();
  panel.controls[id] = std::move(control);
  return made;
}

// Shows the panel with this id, making it from the template of the same id if it isn't there, then
// tells the panel that asked for it. Works with handles and ids, so an address whose panel is gone
// does nothing.
void PanelAddress::open(PanelId id, MessageParameter from) const {
  Toolkit& toolkit = Toolkit::instance();
  Connection* found = toolkit.find_connection(connection);
  Panel* opener = toolkit.find_panel(connection, panel);
  if (!found || !opener) return;
  if (!found->panels.contains(id) && toolkit.make_panel(*found, id, id) != toolkit_code::done) return;
  PyxDisplayPanel(connection, id, 0, nullptr);
  // Showing a panel can run the program's code, which may have closed the opener, so it is looked
  // up again.
  if ((opener = toolkit.find_panel(connection, panel))) {
    toolkit.notify(*opener, toolkit_message::opened, from, make_parameter(0, id));
  }
}

// The order matters: the flag, the last message, the windows, the map entry. The erase frees the
// Panel, so the caller's reference is dead when this returns.
void Toolkit::destroy_panel(Panel& panel) {
  // The message and the end of the windows can lead back here; the flag stops the second run. It
  // also silences notify and makes PyxDisplayPanel refuse the panel.
  if (panel.destroying) return;
  panel.destroying = true;
  // The 1 tells of the end and does not ask. The controls still exist, so a program can read their
  // texts one last time.
  WinSendMsg(panel.window, toolkit_message::close_panel, 1, 0);
  WinDestroyWindow(panel.frame);
  panel.connection->panels.erase(panel.id);
}

namespace {

// The item that a first parameter addresses: a menu's in the high word when that is not 0, else the low
// word.
std::uint16_t item_of(const Control& control, MessageParameter first) {
  // For a menu, 10 in the high word names item 10 whatever the low word says, and with a high word
  // of 0 the low word counts. Other classes use the low word alone.
  if (control.class_name == "MENU" && high_word(first) != 0) return high_word(first);
  return low_word(first);
}

// Messages that a panel and a control answer alike; nothing for the others.
std::optional<MessageResult> answer_record(ToolkitRecord& record, MessageNumber message,
                                           MessageParameter first, MessageParameter second) {
  // An empty result means that the message is not for this function and the caller goes on. This
  // form hands out the address of the live record; the record_by_id form, which copies, is handled
  // in PyxSendMessage.
  if (message != toolkit_message::read_record || second != record_access) return std::nullopt;
  // The first parameter is the address of a place that itself takes an address.
  auto* place = Far<Far<ToolkitRecord>>::from_value(first).get();
  if (!place) return toolkit_code::not_allowed;
  *place = &record;
  return toolkit_code::done;
}

}  // namespace

// The frame holds the client, which holds the panel window, each as large as the one around it.
MessageResult frame_procedure(WindowHandle window, MessageNumber message, MessageParameter first,
                              MessageParameter second) {
  // Serves both the frame and the client; the panel is found from either.
  Panel* panel = Toolkit::instance().panel_of_window(window);
  if (!panel) return WinDefWindowProc(window, message, first, second);
  if (message == window_message::close) {
    // Every close first asks the panel.
    WinSendMsg(panel->window, toolkit_message::close_panel, 0, 0);
    return 0;
  }
  // A new size travels inwards: the frame sizes the client, whose own size message then sizes the
  // panel window. The low word holds the width and the high word the height.
  if (message == window_message::size) {
    const WindowHandle inside = window == panel->frame ? panel->client : panel->window;
    WinSetWindowPos(inside, 0, 0, 0, low_word(second), high_word(second), position_change::size);
    return 0;
  }
  return WinDefWindowProc(window, message, first, second);
}

// The answers a panel gives when a message reaches the toolkit's own procedure. Messages it does
// not know go on to the window system's default.
MessageResult panel_procedure(WindowHandle window, MessageNumber message, MessageParameter first,
                              MessageParameter second) {
  Panel* panel = Toolkit::instance().panel_of_window(window);
  // A notebook's page is a window of the panel, but not the panel.
  if (!panel || panel->window != window) return WinDefWindowProc(window, message, first, second);
  if (const std::optional<MessageResult> answered = answer_record(panel->record, message, first, second)) {
    return *answered;
  }
  switch (message) {
    case toolkit_message::close_panel:
      // The 1 comes from destroy_panel itself and needs no action. After the call the panel is
      // freed, so the case returns at once.
      if (first == 0) Toolkit::instance().destroy_panel(*panel);
      return 0;
    case toolkit_message::set_state:
      // The low word says which bits may change and the high word gives their new values: state
      // 0101 with mask 0011 and values 0010 becomes 0110.
      panel->state = static_cast<std::uint16_t>((panel->state & ~low_word(second)) |
                                                (high_word(second) & low_word(second)));
      show_state(*panel);
      return 0;
    case toolkit_message::query_state:
      // The low word picks the bits that are wanted.
      return reply(panel->state & low_word(second));
    // Without a buffer the answer is the room needed in bytes, with one the number of ids written:
    // three controls give 6 and then 3. The caller asks for the size first, since the message
    // carries none.
    case toolkit_message::children: {
      std::vector<ControlId> ids;
      for (const auto& [id, control] : panel->controls) ids.push_back(id);
      auto* buffer = Far<U16>::from_value(second).get();
      if (!buffer) return reply(static_cast<std::uint16_t>(ids.size() * sizeof(U16)));
      std::ranges::copy(ids, buffer);
      return reply(static_cast<std::uint16_t>(ids.size()));
    }
    case toolkit_message::notification_styles:
      return reply(0);
    case toolkit_message::command_wanted:
      // A command by Enter counts while the panel is the user's active window and takes input.
      return (panel->state & state_bit::input_off) == 0 &&
                     WinQueryActiveWindow(desktop_window) == panel->frame
                 ? toolkit_code::done
                 : toolkit_code::not_allowed;
    // Answered with a code here, so that they don't reach the default procedure.
    case toolkit_message::set_numbers:
    case toolkit_message::query_numbers:
    case toolkit_message::set_word:
    case toolkit_message::query_word:
    case toolkit_message::set_place:
    case toolkit_message::query_place:
    case toolkit_message::set_second_text:
    case toolkit_message::query_second_text:
    case toolkit_message::reset:
      return toolkit_code::not_allowed;
    case toolkit_message::view_offsets: {
      // A panel shows all of itself: its view is not moved.
      auto* offsets = Far<I32>::from_value(first).get();
      if (second != view_offsets_of_panel || !offsets) return toolkit_code::not_allowed;
      offsets[0] = 0;
      offsets[1] = 0;
      return toolkit_code::done;
    }
    case toolkit_message::query_text: {
      // The message carries no size, so the caller's buffer must have room for text_room
      // characters, 256 with the end. The text is the frame's, which shows the title.
      char* buffer = Far<char>::from_value(second).get();
      if (!buffer) return toolkit_code::not_allowed;
      char title[text_room] = {};
      WinQueryWindowText(panel->frame, sizeof title, title);
      std::memcpy(buffer, title, std::strlen(title) + 1);
      return toolkit_code::done;
    }
    case toolkit_message::set_text: {
      const char* text = Far<const char>::from_value(second).get();
      // A null text clears the title.
      WinSetWindowText(panel->frame, text ? text : "");
      return toolkit_code::done;
    }
    case toolkit_message::set_picture:
      // The window already leads to this data, so a changed handle needs no new publishing.
      panel->data.picture_handle = second;
      show_panel_picture(*panel);
      return toolkit_code::done;
    case toolkit_message::query_picture: {
      auto* handle = Far<U32>::from_value(second).get();
      if (!handle) return toolkit_code::not_allowed;
      *handle = panel->data.picture_handle;
      return toolkit_code::done;
    }
    default:
      return WinDefWindowProc(window, message, first, second);
  }
}

// One procedure for the controls of every class the toolkit registers; the class name picks what
// differs. The container's messages and the value messages get the first look, and an empty answer
// from them lets the switch below decide.
MessageResult control_procedure(WindowHandle window, MessageNumber message, MessageParameter first,
                                MessageParameter second) {
  Panel* panel = nullptr;
  Control* control = Toolkit::instance().control_of_window(window, &panel);
  if (!control) return WinDefWindowProc(window, message, first, second);
  if (const std::optional<MessageResult> answered = answer_record(control->record, message, first, second)) {
    return *answered;
  }
  if (control->class_name == "CONTAINER") {
    if (const std::optional<MessageResult> answered =
            container_message(*panel, *control, message, first, second))
      return *answered;
  }
  if (const std::optional<MessageResult> answered = value_message(*control, message, second))
    return *answered;
  // Copied now, because the control may be gone after a notice.
  const ControlId id = control->record.control;
  switch (message) {
    case window_message::set_focus: {
      // A field that the user changed says so when it is left; the panel may be gone after each notice.
      const bool left_changed = second == 0 && control->changed;
      if (second != 0 || left_changed) control->changed = false;
      // Each notice finds the panel anew through this address. The first may have closed the
      // panel, and then the second goes nowhere.
      const PanelAddress address{panel->connection->handle, panel->id};
      address.notify(toolkit_message::focus, make_parameter(id, 0), second != 0 ? 1 : 0);
      if (left_changed) address.notify(toolkit_message::changed, make_parameter(id, 0), field_left_changed);
      return 0;
    }
    case toolkit_message::notification_styles: {
      // Which notices a control of each class sends; a class that is not listed answers 0.
      static const std::map<std::string, std::uint16_t> styles{
          {"BUTTON", notification_style::command | notification_style::focus},
          {"CHKB", notification_style::command | notification_style::focus},
          {"ENTRYFIELD", notification_style::focus | notification_style::changed},
          {"MLE", notification_style::focus | notification_style::changed},
          {"LISTBOX", notification_style::selection | notification_style::focus},
          {"GROUP", notification_style::selection | notification_style::focus},
          {"COMBOBOX", notification_style::selection | notification_style::focus},
          {"SPINGROUP", notification_style::selection | notification_style::focus},
          {"MENU", notification_style::selection | notification_style::command},
          {"CONTAINER", notification_style::items | notification_style::focus},
      };
      const auto found = styles.find(control->class_name);
      return reply(found == styles.end() ? 0 : found->second);
    }
    case toolkit_message::set_state: {
      // As for the panel, the low word is the mask and the high word the values: the enabled bit
      // in the low word alone disables the control, and in both it enables it.
      if ((low_word(second) & state_bit::enabled) != 0 && control->widget) {
        control->widget->setEnabled((high_word(second) & state_bit::enabled) != 0);
      }
      if ((low_word(second) & state_bit::checked) != 0) {
        set_control_checked(*control, (high_word(second) & state_bit::checked) != 0);
      }
      return 0;
    }
    case toolkit_message::query_state: {
      // A control without a widget counts as enabled.
      const bool enabled = !control->widget || control->widget->isEnabled();
      const std::uint16_t bits = static_cast<std::uint16_t>(
          (enabled ? state_bit::enabled : 0) | (control_checked(*control) ? state_bit::checked : 0));
      return reply(static_cast<std::uint16_t>(bits & low_word(second)));
    }
    // The first parameter picks the text: 0 the control's own, otherwise an item's, a spin field's
    // or one of the second list's. The address is tried in that special order, because the same
    // number means different things to the classes.
    case toolkit_message::query_text: {
      char* buffer = Far<char>::from_value(second).get();
      if (!buffer) return toolkit_code::not_allowed;
      std::string text;
      // A low word of 0 with a number in the high word addresses the control's second list, so
      // this test must come before the general one for items.
      if (control->second_list && low_word(first) == 0 && high_word(first) != 0) {
        const std::optional<std::string> found = second_list_text(*control, high_word(first));
        if (!found) return toolkit_code::no_such_item;
        text = *found;
      } else if (first != 0 && control->class_name == "SPINGROUP") {
        const std::optional<std::string> found = spin_text(*control, first);
        if (!found) return toolkit_code::no_such_item;
        text = *found;
      } else if (first != 0) {
        const std::optional<std::string> found = item_text(*control, item_of(*control, first));
        if (!found) return toolkit_code::no_such_item;
        text = *found;
      } else {
        text = control_text(*control);
      }
      // A text of 300 characters is cut to 255, which leaves room for the end.
      const std::size_t length = std::min(text.size(), text_room - 1);
      std::memcpy(buffer, text.data(), length);
      buffer[length] = '\0';
      return toolkit_code::done;
    }
    // Addresses the text as query_text does, with the tests in the same order. A null text counts
    // as an empty one.
    case toolkit_message::set_text: {
      const char* text = Far<const char>::from_value(second).get();
      if (control->second_list && low_word(first) == 0 && high_word(first) != 0) {
        return set_second_list_text(*control, high_word(first), text ? text : "")
                   ? toolkit_code::done
                   : toolkit_code::no_such_item;
      }
      if (first != 0 && control->class_name == "SPINGROUP")
        return set_spin_text(*control, first, text ? text : "");
      if (first != 0) {
        return set_item_text(*control, item_of(*control, first), text ? text : "")
                   ? toolkit_code::done
                   : toolkit_code::no_such_item;
      }
      return set_control_text(*control, text ? text : "") ? toolkit_code::done : toolkit_code::not_allowed;
    }
    case toolkit_message::set_picture: {
      // A first parameter of 0 means the control itself, and the null item tells show_picture so.
      ControlItem* item = first != 0 ? control->item(item_of(*control, first)) : nullptr;
      if (first != 0 && !item) return toolkit_code::no_such_item;
      (item ? item->picture_handle : control->data.picture_handle) = second;
      show_picture(*control, item);
      return toolkit_code::done;
    }
    case toolkit_message::query_picture: {
      auto* handle = Far<U32>::from_value(second).get();
      if (!handle) return toolkit_code::not_allowed;
      const ControlItem* item = first != 0 ? control->item(item_of(*control, first)) : nullptr;
      if (first != 0 && !item) return toolkit_code::no_such_item;
      *handle = item ? item->picture_handle : control->data.picture_handle;
      return toolkit_code::done;
    }
    case toolkit_message::insert_entries:
      // The three classes of records differ in layout, so the class must decide how the second
      // parameter is read.
      if (control->class_name == "SPINGROUP")
        return insert_spin_fields(*control, Far<const SpinFieldRecord>::from_value(second).get());
      if (control->class_name == "NOTEBOOK")
        return insert_notebook_entries(*control, Far<const NotebookEntryRecord>::from_value(second).get());
      return insert_list_entries(*control, Far<const ListEntryRecord>::from_value(second).get());
    case toolkit_message::insert_menu_entries:
      return insert_menu_entries(*panel, *control, Far<const MenuEntryRecord>::from_value(second).get());
    case toolkit_message::set_values:
      return set_control_values(*control, Far<const ValueEntry>::from_value(second).get());
    // The count query needs no table. The value query writes one entry more than it reports, a
    // zeroed one as the end: three values need room for four entries and give 3.
    case toolkit_message::query_values: {
      const std::optional<std::vector<std::uint32_t>> values = control_values(*control);
      if (!values) return toolkit_code::not_allowed;
      const auto count = static_cast<std::uint16_t>(values->size());
      if (first == query_value_count) return reply(count);
      auto* table = Far<ValueEntry>::from_value(second).get();
      if (first != query_values || !table) return toolkit_code::not_allowed;
      for (std::uint16_t index = 0; index < count; ++index)
        table[index] = {(*values)[index], value_type::number};
      table[count] = ValueEntry{};
      return reply(count);
    }
    case window_message::presentation_changed:
      // The control's text shows in its window's font, its own or its owners'.
      if (first == presentation::font_name_and_size && control->widget)
        control->widget->setFont(windowing::window_font(window));
      return WinDefWindowProc(window, message, first, second);
    case window_message::control:
      // The notebook inside turned its page.
      if (high_word(first) == notebook_notification::page_selected && control->class_name == "NOTEBOOK") {
        // The notebook reports from its inner window; the panel hears of it as a selection in the
        // notebook control.
        Toolkit::instance().notify(*panel, toolkit_message::selected, make_parameter(id, 0), 0);
      }
      return 0;
    case query_menu_item: {
      if (control->class_name != "MENU") return WinDefWindowProc(window, message, first, second);
      // Gives 0 for an entry the menu does not know. For a known one the record names a submenu
      // only if the entry opens one, and the submenu's window is the menu control's own. A caller
      // that passes no record learns just whether the entry exists.
      const auto found = control->opens_submenu.find(low_word(first));
      auto* record = Far<MenuItemRecord>::from_value(second).get();
      if (found == control->opens_submenu.end()) return 0;
      if (record) {
        *record = MenuItemRecord{};
        record->id = found->first;
        record->submenu = found->second ? control->window : 0;
      }
      return 1;
    }
    default:
      return WinDefWindowProc(window, message, first, second);
  }
}

}  // namespace qel::platform::toolkit

namespace qel {
using namespace platform::toolkit;

namespace {

// The files of a file-set record, each as a system path.
std::vector<std::string> paths_of(const FileSetRecord* set) {
  // Joins directory, name and extension: "C:\FORMS", "ORDER" and "PNL" give "C:\FORMS\ORDER.PNL".
  // Slots without a name are skipped, and no set at all gives no paths.
  std::vector<std::string> paths;
  if (!set) return paths;
  for (const FileSetRecord::File& file : set->files) {
    const char* name = file.name.get();
    if (!name || !*name) continue;
    std::string path;
    if (const char* directory = file.directory.get(); directory && *directory) {
      path = directory;
      // A directory that ends in a backslash doesn't get a second one.
      if (!path.ends_with('\\')) path += '\\';
    }
    path += name;
    if (const char* extension = file.extension.get(); extension && *extension)
      path += std::string(".") + extension;
    paths.push_back(std::move(path));
  }
  return paths;
}

// Adds to the list and stops at the first file that can't be read, leaving the earlier ones in it.
// Both callers read into something they throw away on failure.
bool read_files(const FileSetRecord* set, std::vector<PanelFile>& files) {
  for (const std::string& path : paths_of(set)) {
    std::optional<PanelFile> file = read_panel_file(path);
    if (!file) return false;
    files.push_back(std::move(*file));
  }
  return true;
}

}  // namespace

extern "C" {

// The files are read into a local list and stored after the classes are registered, so an
// unreadable file leaves the toolkit as it was.
ToolkitCode PyxStart(const AnchorBlock*, const QueueHandle*, const FileSetRecord* node_files) noexcept {
  Toolkit& toolkit = Toolkit::instance();
  if (toolkit.started) return toolkit_code::not_started;
  std::vector<PanelFile> files;
  if (!read_files(node_files, files)) return toolkit_code::unreadable_file;
  const std::pair<const char*, WindowProcedure> classes[] = {
      {frame_class, frame_procedure},       {client_class, frame_procedure},
      {panel_class, panel_procedure},       {menu_class, control_procedure},
      {"PYXWCSTATIC", control_procedure},   {"PYXWCENTRYFIELD", control_procedure},
      {"PYXWCBUTTON", control_procedure},   {"PYXWCLISTBOX", control_procedure},
      {"PYXWCCHKB", control_procedure},     {"PYXWCFRAMELINE", control_procedure},
      {"PYXWCMLE", control_procedure},      {"PYXWCOUTPUTF", control_procedure},
      {"PYXWCGROUP", control_procedure},    {"PYXWCCOMBOBOX", control_procedure},
      {"PYXWCICON", control_procedure},     {"PYXWCIMAGE", control_procedure},
      {"PYXWCGRAPHICS", control_procedure}, {"PYXWCSPINGROUP", control_procedure},
      {"PYXWCNOTEBOOK", control_procedure}, {"PYXWCCONTAINER", control_procedure},
  };
  for (const auto& [name, procedure] : classes) {
    // Frame and client hold no control data; the other windows need room for its address, which
    // publish and make_panel write there.
    const std::uint16_t bytes = procedure == frame_procedure ? 0 : control_window_bytes;
    if (!WinRegisterClass(0, name, procedure, 0, bytes)) return toolkit_code::not_started;
  }
  toolkit.node_files = std::move(files);
  toolkit.started = true;
  return toolkit_code::done;
}

// Closes the connections while the toolkit still counts as started, so programs can answer the
// last message of their panels. The first connection is fetched anew each time, because closing
// erases it.
ToolkitCode PyxStop(AnchorBlock, QueueHandle) noexcept {
  Toolkit& toolkit = Toolkit::instance();
  if (!toolkit.started) return toolkit_code::not_started;
  while (!toolkit.connections.empty()) PyxCloseConnection(toolkit.connections.begin()->first);
  toolkit.node_files.clear();
  toolkit.started = false;
  return toolkit_code::done;
}

// The connection gets the files of the first set and, with a flag of 1, those of the second after
// them. It is stored, and its handle given out, only when they could be read.
ToolkitCode PyxOpenConnection(ConnectionHandle* handle, const char* name, const FileSetRecord* set_a,
                              std::uint16_t, const FileSetRecord* set_b, std::uint16_t set_b_flag,
                              std::uint16_t, std::uint16_t) noexcept {
  Toolkit& toolkit = Toolkit::instance();
  if (!toolkit.started) return toolkit_code::not_started;
  if (!handle) return toolkit_code::not_allowed;
  auto connection = std::make_unique<Connection>();
  if (!read_files(set_a, connection->files) || (set_b_flag == 1 && !read_files(set_b, connection->files))) {
    return toolkit_code::unreadable_file;
  }
  // The counter moves on with each connection, so the handle of a closed one is not given to the
  // next.
  connection->handle = toolkit.next_connection++;
  connection->structure.connection = connection->handle;
  connection->name = name ? name : "";
  *handle = connection->handle;
  toolkit.connections[connection->handle] = std::move(connection);
  return toolkit_code::done;
}

// The panels go before the connection, because they and the records of their controls point into
// it.
ToolkitCode PyxCloseConnection(ConnectionHandle handle) noexcept {
  Toolkit& toolkit = Toolkit::instance();
  Connection* connection = toolkit.find_connection(handle);
  if (!connection) return toolkit_code::unknown_connection;
  while (!connection->panels.empty()) toolkit.destroy_panel(*connection->panels.begin()->second);
  toolkit.connections.erase(handle);
  return toolkit_code::done;
}

// With a handle of 0 the second argument is a window of the panel, otherwise the panel's id. A
// control id of 0 addresses the panel itself.
std::uint32_t PyxSendMessage(ConnectionHandle handle, std::uint32_t panel_given, ControlId control_id,
                             std::uint16_t message, MessageParameter first, MessageParameter second,
                             std::uint16_t) noexcept {
  Toolkit& toolkit = Toolkit::instance();
  Panel* panel = nullptr;
  if (handle == 0) {
    panel = toolkit.panel_of_window(panel_given);
    if (!panel) return toolkit_code::unknown_panel;
  } else {
    if (!toolkit.find_connection(handle)) return toolkit_code::unknown_connection;
    panel = toolkit.find_panel(handle, static_cast<PanelId>(panel_given));
    if (!panel) return toolkit_code::unknown_panel;
  }
  ToolkitRecord* record = &panel->record;
  WindowHandle target = panel->window;
  if (control_id != 0) {
    const auto found = panel->controls.find(control_id);
    if (found == panel->controls.end()) return toolkit_code::no_such_item;
    record = &found->second->record;
    target = found->second->window;
  }
  // This form works on a copy in the caller's memory and is done here, without a message to the
  // window.
  if (second == record_by_id &&
      (message == toolkit_message::read_record || message == toolkit_message::write_record)) {
    auto* given = Far<ToolkitRecord>::from_value(first).get();
    if (!given) return toolkit_code::not_allowed;
    if (message == toolkit_message::read_record) {
      *given = *record;
    } else {
      // Writing takes over the caller's own part alone, so a program can't change the window,
      // connection and ids that the toolkit put into the record.
      record->callers = given->callers;
    }
    return toolkit_code::done;
  }
  return WinSendMsg(target, message, first, second);
}

ToolkitCode PyxGetPanel(ConnectionHandle handle, PanelId id, const void* get_record, std::uint32_t,
                        std::uint32_t, std::uint32_t, std::uint32_t) noexcept {
  Toolkit& toolkit = Toolkit::instance();
  Connection* connection = toolkit.find_connection(handle);
  if (!connection) return toolkit_code::unknown_connection;
  // Ids below 33 are not open to programs.
  if (id < first_panel_id) return toolkit_code::not_allowed;
  if (connection->panels.contains(id)) return toolkit_code::panel_id_in_use;
  std::uint16_t template_id = 0;
  // The template's id is the record's first 16 bits, copied because the pointer has no type. With
  // 0, or no record, the panel's own id is used: panel 100 with a record that starts with 7 is
  // made from template 7.
  if (get_record) std::memcpy(&template_id, get_record, sizeof template_id);
  return toolkit.make_panel(*connection, id, template_id != 0 ? template_id : id);
}

ToolkitCode PyxDisplayPanel(ConnectionHandle handle, PanelId id, std::uint16_t, void*) noexcept {
  Toolkit& toolkit = Toolkit::instance();
  if (!toolkit.find_connection(handle)) return toolkit_code::unknown_connection;
  Panel* panel = toolkit.find_panel(handle, id);
  if (!panel) return toolkit_code::unknown_panel;
  // destroy_panel leaves the panel in the map while it sends the last message, so the panel can
  // still be found here although it is closing.
  if (panel->destroying) return toolkit_code::panel_closing;
  WinShowWindow(panel->frame, true);
  WinSetActiveWindow(desktop_window, panel->frame);
  return toolkit_code::done;
}

ToolkitCode PyxRegisterClass(std::uint16_t kind, const char* name, std::uint32_t style,
                             std::uint16_t window_bytes, WindowProcedure procedure) noexcept {
  if (kind != toolkit_classes || !name || !procedure) return toolkit_code::not_allowed;
  return WinRegisterClass(0, name, procedure, style, window_bytes) ? toolkit_code::done
                                                                   : toolkit_code::not_allowed;
}

// Registers the class as PyxRegisterClass does and then remembers the name. Without that,
// make_controls refuses a template that uses the class.
ToolkitCode PyxRegisterUserClass(std::uint16_t kind, const char* name, std::uint32_t style,
                                 std::uint16_t window_bytes, WindowProcedure procedure) noexcept {
  if (const ToolkitCode code = PyxRegisterClass(kind, name, style, window_bytes, procedure); code != 0)
    return code;
  Toolkit::instance().user_classes.insert(name);
  return toolkit_code::done;
}

ToolkitCode PyxQueryClass(std::uint16_t kind, const char* name, ToolkitClass* information) noexcept {
  ClassInformation found;
  if (kind != toolkit_classes || !information || !WinQueryClassInfo(0, name, &found))
    return toolkit_code::no_such_item;
  // Filled in only after the class was found, so a failure leaves the caller's record alone.
  information->style = found.style;
  information->procedure = found.procedure;
  information->window_bytes = found.window_bytes;
  return toolkit_code::done;
}

// A given file name wins: the picture is read from that path, and the id is not used. Without a
// name the id is looked up in the connection's files.
ToolkitCode PyxLoadPicture(ConnectionHandle handle, std::uint16_t id, const PictureName* name,
                           std::uint16_t kind, std::uint16_t, std::uint16_t, U32* picture) noexcept {
  Toolkit& toolkit = Toolkit::instance();
  Connection* connection = toolkit.find_connection(handle);
  if (!connection) return toolkit_code::unknown_connection;
  if (!picture ||
      (kind != picture_kind::image && kind != picture_kind::icon && kind != picture_kind::graphics))
    return toolkit_code::not_allowed;
  std::optional<QImage> image;
  if (name && name->name.get() && *name->name.get()) {
    std::string path;
    if (const char* directory = name->directory.get(); directory && *directory) {
      path = directory;
      if (!path.ends_with('\\')) path += '\\';
    }
    path += name->name.get();
    if (const char* extension = name->extension.get(); extension && *extension)
      path += std::string(".") + extension;
    image = platform::windowing::load_picture(path);
  } else {
    const platform::windowing::PictureFile* found = find_in_files(*connection, id, &PanelFile::pictures);
    if (!found) return toolkit_code::no_such_item;
    // The kinds are bits, so one file can serve as more than one kind of picture.
    if ((found->kinds & kind) == 0) return toolkit_code::no_picture_of_kind;
    image = platform::windowing::load_picture(found->system_path);
  }
  if (!image) return toolkit_code::unreadable_file;
  *picture = platform::windowing::add_bitmap(std::move(*image));
  return toolkit_code::done;
}

ToolkitCode PyxQueryText(ConnectionHandle handle, std::uint16_t id, std::uint16_t, std::uint16_t,
                         std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                         char* buffer, std::uint16_t size) noexcept {
  Toolkit& toolkit = Toolkit::instance();
  Connection* connection = toolkit.find_connection(handle);
  if (!connection) return toolkit_code::unknown_connection;
  // A size of 0 must be refused here, since size - 1u would wrap round below. A size of 10 gives
  // at most nine characters and the end.
  if (!buffer || size == 0) return toolkit_code::not_allowed;
  const std::string* text = find_in_files(*connection, id, &PanelFile::texts);
  if (!text) return toolkit_code::no_text;
  const std::size_t length = std::min<std::size_t>(text->size(), size - 1u);
  std::memcpy(buffer, text->data(), length);
  buffer[length] = '\0';
  return toolkit_code::done;
}

}  // extern "C"

}  // namespace qel
