// The toolkit's state: its connections, their files and their panels, each panel a frame that holds a
// client, the panel window and its controls. Only the thread of the windows reaches it.
#pragma once

#include <QAction>
#include <QListWidget>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/toolkit/panel_files.h"
#include "qel/toolkit.h"

namespace qel::platform::toolkit {

struct Connection;

struct Control {
  ToolkitRecord record;
  std::string class_name;
  WindowHandle window = 0;
  QPointer<QWidget> widget;  // the Qt widget inside the control's window
  // What the program keeps with the control, reached through its window word.
  ControlData data;
  std::vector<ControlItem> items;
  // A menu's actions by their item ids.
  std::map<std::uint16_t, QPointer<QAction>> actions;
  std::map<std::uint16_t, bool> opens_submenu;
  // A window of ours inside the control's window: a notebook's.
  WindowHandle inner = 0;
  // The texts of an output field's items, which it does not show.
  std::map<std::uint16_t, std::string> item_texts;
  // A combination's list part: its entries are those of its second list, {0, entry}.
  bool second_list = false;
  // A spin group's fields by their ids.
  std::map<std::uint16_t, QPointer<QWidget>> fields;
  // The other values that the program sets, as far as the control does not show them.
  std::optional<ControlNumbers> numbers;
  std::uint16_t word = 0;
  std::string second_text;
  std::uint16_t place_word = 0;
  // The user changed the field's text since it gained the focus.
  bool changed = false;

  ControlItem* item(std::uint16_t id, std::uint16_t entry = 0);
  // Points the window word at the data, after the items are made.
  void publish();
};

struct Panel {
  Connection* connection = nullptr;
  PanelId id = 0;
  WindowHandle frame = 0;
  WindowHandle client = 0;
  WindowHandle window = 0;
  ToolkitRecord record;
  ControlData data;
  // An ordinary panel has none of the bits: enabled (4) is its controls'.
  std::uint16_t state = 0;
  std::map<ControlId, std::unique_ptr<Control>> controls;
  // The page windows of its notebooks, which hold some of its controls.
  std::set<WindowHandle> pages;
  // The button that the Enter key in one of its entry fields presses; 0 for none.
  ControlId default_button = 0;
  bool destroying = false;
};

struct Connection {
  ConnectionHandle handle = 0;
  ConnectionStructure structure;
  std::string name;
  std::vector<PanelFile> files;  // in the order they are looked in
  std::map<PanelId, std::unique_ptr<Panel>> panels;
};

class Toolkit {
 public:
  static Toolkit& instance();

  bool started = false;
  std::vector<PanelFile> node_files;
  std::map<ConnectionHandle, std::unique_ptr<Connection>> connections;
  // The classes that programs registered for their own controls.
  std::set<std::string> user_classes;
  ConnectionHandle next_connection = 1;
  // While the Enter key in a field presses the panel's default button.
  bool pressing_by_enter = false;

  Connection* find_connection(ConnectionHandle handle);
  Panel* find_panel(ConnectionHandle handle, PanelId id);
  // The panel whose panel window, frame, client or notebook page is this window.
  Panel* panel_of_window(WindowHandle window);
  // The control whose window this is, and its panel.
  Control* control_of_window(WindowHandle window, Panel** panel = nullptr);

  ToolkitCode make_panel(Connection& connection, PanelId id, std::uint16_t template_id);
  // The controls of a template in a window of the panel: its panel window, or a notebook's page.
  ToolkitCode make_controls(Panel& panel, WindowHandle parent, const std::vector<ControlTemplate>& controls,
                            int depth);
  // A control's window in `parent` (the panel window or a page) and its record, kept by the panel; `ours` for
  // a class of the toolkit, named without its prefix. Nothing when the window system makes no window.
  Control* add_control(Panel& panel, WindowHandle parent, const std::string& class_name, bool ours,
                       ControlId id, const Rectangle& place, std::uint32_t style);
  // Tells the panel window while its controls are there, then takes it all away.
  void destroy_panel(Panel& panel);

  // A notification to the panel window, through its class's procedures. None while the panel is busy.
  void notify(Panel& panel, MessageNumber message, MessageParameter first, MessageParameter second);

 private:
  Toolkit() = default;
};

// Where a notification goes, found again when it is given: the panel may be gone by then.
struct PanelAddress {
  ConnectionHandle connection;
  PanelId panel;

  void notify(MessageNumber message, MessageParameter first, MessageParameter second) const;
  // Gets panel `id` of the connection from its template and shows it, unless it is there already, and tells
  // the panel that `from` (the first parameter of its notification) opened it.
  void open(PanelId id, MessageParameter from) const;
  // The user changed the text of control `id`.
  void mark_changed(ControlId id) const;
  // The Enter key in a field presses the panel's default button.
  void press_default() const;
};

// A toolkit code with a reply word.
inline MessageResult reply(std::uint16_t value) { return make_parameter(toolkit_code::done, value); }

// The text that a token of the text store names (PyxStoreText); nothing for a token that names none.
std::optional<std::string> stored_text(std::uint16_t token);
// Its token, 0 when the store is full.
std::uint16_t store_text(const std::string& text);

// A text with "~" before its mnemonic as Qt shows it.
QString shown_text(const std::string& text);

// The id of a list's entry, kept in its item.
inline constexpr int item_id_role = Qt::UserRole;
QListWidgetItem* list_item(const QListWidget& list, std::uint16_t id);

// Entries that a program gives a control once it is there (4130, 4131); the set and query of its value
// list (4132, 4133), nothing when the control has none.
ToolkitCode insert_list_entries(Control& control, const ListEntryRecord* records);
ToolkitCode insert_menu_entries(Panel& panel, Control& control, const MenuEntryRecord* records);
ToolkitCode insert_notebook_entries(Control& control, const NotebookEntryRecord* records);
std::optional<std::vector<std::uint32_t>> control_values(const Control& control);
ToolkitCode set_control_values(Control& control, const ValueEntry* values);
// The other values of a control (4128 to 4163): nothing for the other messages.
std::optional<MessageResult> value_message(Control& control, MessageNumber message, MessageParameter second);
// Shows what a panel's state bits say beside the notifications that it swallows.
void show_state(const Panel& panel);
// Places the system menu, widened by the items that it shows, and the menu bar right of it.
void lay_out_menus(Panel& panel);
inline constexpr const char* system_menu_button = "system_menu";

// What a connection finds of a kind by its id: in its own files in their order, then in the node's.
template <class Found>
const Found* find_in_files(const Connection& connection, std::uint16_t id,
                           std::map<std::uint16_t, Found> PanelFile::*part) {
  for (const std::vector<PanelFile>* files :
       {&connection.files, static_cast<const std::vector<PanelFile>*>(&Toolkit::instance().node_files)}) {
    for (const PanelFile& file : *files) {
      if (const auto found = (file.*part).find(id); found != (file.*part).end()) return &found->second;
    }
  }
  return nullptr;
}

// The toolkit's own procedures of its classes, at the end of every chain.
MessageResult frame_procedure(WindowHandle, MessageNumber, MessageParameter, MessageParameter);
MessageResult panel_procedure(WindowHandle, MessageNumber, MessageParameter, MessageParameter);
MessageResult control_procedure(WindowHandle, MessageNumber, MessageParameter, MessageParameter);

// Puts the Qt widget of a control's class into its window; false when the class cannot be shown (a
// notebook while no notebook library is loaded).
bool make_control_widget(Panel& panel, Control& control, const ControlTemplate& made);
// A Qt widget as the whole of a control's window, which hands its focus to the window system.
void put_into_window(Control& control, QWidget* widget);
// A widget inside a control's widget that takes the focus itself and tells the window system.
void follow_focus(Control& control, QWidget* widget);
void make_container(Panel& panel, Control& control, const ControlTemplate& made);
bool container_text(const Control& control, std::uint16_t record, std::string& text);
// What a container answers of its own: entries, record copies, places; nothing for the other messages.
std::optional<MessageResult> container_message(Panel& panel, Control& control, MessageNumber message,
                                               MessageParameter first, MessageParameter second);
bool set_container_text(Control& control, std::uint16_t record, const std::string& text);
bool make_notebook(Control& control, const ControlTemplate& made);
// The parts of a combination that a program addresses, controls of the panel numbered from `base`: its
// field (base + 1, when it is editable), its button (base + 2) and its list (base + 5).
namespace combination_style {
inline constexpr std::uint16_t drop_down = 0x02;
inline constexpr std::uint16_t drop_down_list = 0x04;  // the user chooses, never types
}  // namespace combination_style
// The text of an entry of a combination's list part, and its change; nothing, or false, when there is none.
std::optional<std::string> second_list_text(const Control& control, std::uint16_t entry);
bool set_second_list_text(Control& control, std::uint16_t entry, const std::string& text);
ToolkitCode make_combination_parts(Panel& panel, WindowHandle parent, Control& combination,
                                   std::uint16_t base);
// A spin group of the template's fields, or of one number field when it names none.
void make_spin_group(Panel& panel, Control& control, const ControlTemplate& made);
// The text of a spin group's field {field, 0} or of an entry {field, entry} of its list; nothing for an
// address that names none.
std::optional<std::string> spin_text(const Control& control, MessageParameter address);
ToolkitCode set_spin_text(Control& control, MessageParameter address, const std::string& text);
ToolkitCode insert_spin_fields(Control& control, const SpinFieldRecord* anchor);
// Shows a message until the user answers it; gives the answer word.
std::uint16_t run_message(const Message& message, const PanelTemplate& look, const std::string& text,
                          const char* title, const char* below);
// A control's text in the process code page; false for a control without one.
std::string control_text(const Control& control);
bool set_control_text(Control& control, const std::string& text);
// The text of an item of a list, group or menu; nothing when there is no such item.
std::optional<std::string> item_text(const Control& control, std::uint16_t item);
bool set_item_text(Control& control, std::uint16_t item, const std::string& text);
// Shows the picture handle that a control, one of its items or a panel keeps: a picture class shows it in
// place of its text, a menu item beside its text, a panel in its title bar.
void show_picture(Control& control, const ControlItem* item);
void show_panel_picture(Panel& panel);
// A check box that is ticked; false for every other control.
bool control_checked(const Control& control);
void set_control_checked(Control& control, bool checked);
// The menus along the top of a panel.
inline constexpr std::int32_t menu_height = 24;
inline constexpr std::int32_t system_menu_width = 28;
// The system menu's item that closes the panel.
inline constexpr std::uint16_t system_menu_close = 0x8004;
// The menu bar of a panel, as control menu_bar.
void make_menu_bar(Panel& panel, const std::vector<MenuItem>& items);
// The panel's own system menu, as control system_menu.
void make_system_menu(Panel& panel);

}  // namespace qel::platform::toolkit
