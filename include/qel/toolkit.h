// The window toolkit: panels made from the templates of panel files, shown as windows with their controls,
// a record for each panel and control, and notifications to the panel window of what the user does.
//
// Every call runs on the thread of the windows (see window_system.h), after PyxStart. Results are 0 or a
// toolkit code. The toolkit copies every text and record that it keeps.
#pragma once

#include <cstdint>

#include "qel/far.h"
#include "qel/fields.h"
#include "qel/window_system.h"

namespace qel {

using ToolkitCode = std::uint16_t;
using ConnectionHandle = std::uint32_t;
using PanelId = std::uint16_t;
using ControlId = std::uint16_t;

namespace toolkit_code {
inline constexpr ToolkitCode done = 0;
inline constexpr ToolkitCode no_control_data = 201;  // the window is no control of a panel
inline constexpr ToolkitCode unreadable_file = 301;  // a panel file that is missing or broken
inline constexpr ToolkitCode no_template = 401;      // no panel template of that id in the files
inline constexpr ToolkitCode bad_template = 402;     // a template names a class that is not there
inline constexpr ToolkitCode no_such_item = 505;     // no control or item of that id
inline constexpr ToolkitCode unknown_panel = 508;    // no panel of that id in the connection
inline constexpr ToolkitCode not_started = 606;      // the toolkit is not started, or was started twice
inline constexpr ToolkitCode unknown_connection = 801;
inline constexpr ToolkitCode not_allowed = 815;         // the request does not apply to this control
inline constexpr ToolkitCode no_text = 816;             // no text of that id in the files
inline constexpr ToolkitCode no_picture_of_kind = 819;  // the picture serves other kinds
inline constexpr ToolkitCode panel_id_in_use = 510;     // the connection has a panel of that id already
inline constexpr ToolkitCode message_up = 511;          // a message is shown already
inline constexpr ToolkitCode no_window = 518;           // the window system made no window
inline constexpr ToolkitCode too_many_inserts = 519;    // more inserts than most_message_inserts
inline constexpr ToolkitCode no_end_of_records = 520;   // records without the cleared one in most_records
inline constexpr ToolkitCode user_class_unknown = 521;  // a template's user class is not registered
inline constexpr ToolkitCode panel_closing = 809;       // the panel is being taken away
inline constexpr ToolkitCode no_message = 818;          // no message of that number in the files
inline constexpr ToolkitCode no_notebook = 820;         // a notebook while the notebook library is not loaded
inline constexpr ToolkitCode text_store_full = 522;     // the text store holds as many texts as tokens name
}  // namespace toolkit_code
// The most records that one message of entries or values takes.
inline constexpr std::size_t most_records = 4096;

// The messages of the toolkit, sent with PyxSendMessage (or to the windows themselves), and its
// notifications to panel windows.
namespace toolkit_message {
// To a panel. Sent to the panel window with a first parameter of 0 it asks to close the panel, which passed
// on to the toolkit's procedure destroys it; then the panel window is sent it with 1 while its controls
// are still there.
inline constexpr MessageNumber close_panel = 4097;
// First: far pointer to a ToolkitRecord; second: record_by_id. By window: second record_access and
// record_release, first a far pointer to a far pointer that receives the record's address.
inline constexpr MessageNumber read_record = 4099;
inline constexpr MessageNumber write_record = 4100;
// Notifications: first {control id, code}.
inline constexpr MessageNumber selected = 4105;  // second: 1 for a choice (a submenu that opens), 0 else
inline constexpr MessageNumber focus = 4107;     // second: 1 gained, 0 lost
inline constexpr MessageNumber command = 4111;   // a button {id, 0}, a menu item {menu, item}
// State bits: second {mask, value} to set; the mask to query, the answer the bits.
inline constexpr MessageNumber set_state = 4120;
inline constexpr MessageNumber query_state = 4121;
// The style bits of the notifications that a control sends.
inline constexpr MessageNumber notification_styles = 4123;
// Texts: second a far pointer to the buffer (at least 256 bytes) or the text.
inline constexpr MessageNumber query_text = 4124;
inline constexpr MessageNumber set_text = 4125;
// From a container: records were dropped on it from another container (of any panel); first {container,
// 0}, second a far pointer to an ItemStructure, valid while the notification is handled. The records stay
// where they were: moving or copying them is the program's (4142, 4130, 4151).
inline constexpr MessageNumber drop = 4161;
// From a container: a record was opened (double click or Enter); as the drop, with mode 0.
inline constexpr MessageNumber item_opened = 4145;
// To a container: first {record id, record_mode}.
inline constexpr MessageNumber record_copy = 4142;
// To a container: places record {id, 0} where the first PlaceEntry of the far list in the second parameter
// says, in the coordinates of the panel window.
inline constexpr MessageNumber place_items = 4151;
// The word of a control, kind 7 of its values: the set has the word as second parameter, the query answers
// it. A container's word is its view (container_view).
inline constexpr MessageNumber query_word = 4143;
inline constexpr MessageNumber set_word = 4144;
// The other values of a control (docs/panel-files.md): second parameter a far pointer to ControlNumbers, to
// the second text (the query's buffer has second_text_room bytes) or to a ControlPlace; the reset takes none.
inline constexpr MessageNumber set_numbers = 4128;
inline constexpr MessageNumber query_numbers = 4129;
inline constexpr MessageNumber set_place = 4137;
inline constexpr MessageNumber query_place = 4138;
inline constexpr MessageNumber query_second_text = 4140;
inline constexpr MessageNumber set_second_text = 4141;
inline constexpr MessageNumber reset = 4163;
// To a panel: 0 when it takes a command given with the Enter key now, 815 when not.
inline constexpr MessageNumber command_wanted = 4104;
// Notification: the user changed a field's text and left the field; first {control id, 0}, second
// field_left_changed.
inline constexpr MessageNumber changed = 4109;
// To a panel window, second view_offsets: the two offsets of its view (first: far pointer to two I32),
// which are added to a point of the panel window to give a point of what it shows.
inline constexpr MessageNumber view_offsets = 4932;
// Pictures: first the item (0 the control itself); second the picture handle to set, or a far pointer
// to the 32-bit handle that the query fills in.
inline constexpr MessageNumber set_picture = 4126;
inline constexpr MessageNumber query_picture = 4127;
// The ids of a panel's controls: second a far pointer to a buffer of 16-bit ids, or 0 for the size in
// bytes.
inline constexpr MessageNumber children = 4134;
// Entries: second a far pointer to the records of the control's kind, the last one cleared; a record
// with neither text nor picture takes its item away. 4131 takes MenuEntryRecords, 4130 a list's
// ListEntryRecords.
inline constexpr MessageNumber insert_entries = 4130;
inline constexpr MessageNumber insert_menu_entries = 4131;
// Value lists: second a far pointer to ValueEntry records, ended by a cleared one. The set takes first 1;
// the query takes first query_value_count (the reply is the count) or query_values (the table, of at
// least count + 1 entries, is filled and ended). A list's values are the ids of its selected entries.
inline constexpr MessageNumber set_values = 4132;
inline constexpr MessageNumber query_values = 4133;
// Notification: a control whose template opens a panel opened it; first {control id, 0} (a menu's
// {menu, item}), second {0, the opened panel's id}.
inline constexpr MessageNumber opened = 4139;
}  // namespace toolkit_message

inline constexpr MessageParameter field_left_changed = 2;
// The second parameter of a command (4111) given with the Enter key in a field, which pressed the panel's
// default button.
inline constexpr MessageParameter command_by_enter = 0x02;

// Two numbers and a word of a control: a spin group's lowest and highest value and its step; an entry
// field's most characters in `first`. Other controls keep them for the program.
struct ControlNumbers {
  U32 first;
  U32 second;
  U16 word;
};
QEL_ASSERT_SIZE(ControlNumbers, 10);

// Where a control stands in the window that holds it, from that window's bottom left, and a word of the
// program's, kept.
struct ControlPlace {
  I32 x;
  I32 y;
  I32 width;
  I32 height;
  U16 word;
};
QEL_ASSERT_SIZE(ControlPlace, 18);
inline constexpr std::size_t second_text_room = 16000;

inline constexpr MessageParameter query_value_count = 3;
inline constexpr MessageParameter query_values = 5;

// One value of a value list: a 16-bit or 32-bit number in `value`, or a far pointer to a text.
struct ValueEntry {
  U32 value;
  U16 type;
};
QEL_ASSERT_SIZE(ValueEntry, 6);
namespace value_type {
inline constexpr std::uint16_t text = 0;
inline constexpr std::uint16_t number = 1;
inline constexpr std::uint16_t long_number = 2;
}  // namespace value_type

// An item of a menu for 4131. `menu` names where it goes: the menu bar (menu_bar), the system menu
// (system_menu) or the submenu of one of the bar's items. An item that stands there already is changed.
struct MenuEntryRecord {
  U16 reserved;
  U16 item;
  U16 reserved_too;
  U16 reserved_three;
  U16 style;  // menu_entry_style
  std::uint8_t reserved_four[4];
  U16 attribute;  // menu_entry_attribute
  U16 second_text_number;
  U16 text_number;
  Far<const char> second_text;  // the help line of the item, kept
  Far<const char> text;
  U32 reserved_five;
  U32 picture_handle;  // a bitmap of the window system
  U16 picture_number;
  U16 help_number;
  U16 menu;
  U16 shown;
  U16 position;  // the place among the menu's items from 0, or menu_end
};
QEL_ASSERT_SIZE(MenuEntryRecord, 46);
QEL_ASSERT_OFFSET(MenuEntryRecord, text_number, 18);
QEL_ASSERT_OFFSET(MenuEntryRecord, text, 24);
QEL_ASSERT_OFFSET(MenuEntryRecord, picture_handle, 32);
QEL_ASSERT_OFFSET(MenuEntryRecord, menu, 40);
QEL_ASSERT_OFFSET(MenuEntryRecord, position, 44);
inline constexpr std::uint16_t menu_end = 0xFFFF;
namespace menu_entry_style {
inline constexpr std::uint16_t text = 0x0001;
inline constexpr std::uint16_t picture = 0x0004;
inline constexpr std::uint16_t separator = 0x0008;
}  // namespace menu_entry_style
namespace menu_entry_attribute {
inline constexpr std::uint16_t checked = 0x2000;
inline constexpr std::uint16_t disabled = 0x4000;
}  // namespace menu_entry_attribute

// An entry of a list for 4130: item 0 gives the new entry the next free id.
struct ListEntryRecord {
  U16 reserved;
  U16 item;
  U16 position;  // before the entry at this place (1 the first); 0 or past the end: the last
  U16 reserved_too;
  U16 style;  // list_entry_style
  U16 text_number;
  Far<const char> text;
  U16 words[2];  // the program's own, kept with nothing done
  std::uint8_t reserved_three[32];
};
QEL_ASSERT_SIZE(ListEntryRecord, 52);
QEL_ASSERT_OFFSET(ListEntryRecord, text_number, 10);
QEL_ASSERT_OFFSET(ListEntryRecord, words, 16);
// A page of the toolkit's notebook for 4130: page 0 makes a new one after the others. The first text is the
// tab's (or a bitmap stands on the tab), the second the status line's.
struct NotebookEntryRecord {
  U16 reserved;
  U16 page;
  U16 style;  // the notebook's page styles: major tab 0x40, minor tab 0x80, status text 0x01
  U16 reserved_too;
  U16 words[4];  // the program's own, kept
  U32 data;      // the page's data
  U16 word;      // the program's own, kept
  U16 second_text_number;
  U16 third_text_number;
  U16 text_number;  // or the picture's number when the tab shows a bitmap
  Far<const char> second_text;
  Far<const char> third_text;  // kept
  Far<const char> text;
  U32 picture_handle;
  std::uint8_t reserved_three[4];
};
QEL_ASSERT_SIZE(NotebookEntryRecord, 48);
QEL_ASSERT_OFFSET(NotebookEntryRecord, data, 16);
QEL_ASSERT_OFFSET(NotebookEntryRecord, text_number, 26);
QEL_ASSERT_OFFSET(NotebookEntryRecord, second_text, 28);
QEL_ASSERT_OFFSET(NotebookEntryRecord, text, 36);
QEL_ASSERT_OFFSET(NotebookEntryRecord, picture_handle, 40);

namespace list_entry_style {
inline constexpr std::uint16_t selected = 0x08;
inline constexpr std::uint16_t cursor = 0x20;
}  // namespace list_entry_style

// A menu answers this for one of its items: first {item, 1 to look in the submenus too}, second a far
// pointer to a MenuItemRecord; the answer is 1 when the item is there.
inline constexpr MessageNumber query_menu_item = 386;

struct MenuItemRecord {
  I16 position;
  U16 style;
  U16 attribute;
  U16 id;
  U32 submenu;  // non-zero for an item that opens a submenu
  U32 item;
};
QEL_ASSERT_SIZE(MenuItemRecord, 16);

inline constexpr MessageParameter view_offsets_of_panel = 4;

namespace record_mode {
inline constexpr std::uint16_t read = 1;     // second: far pointer to a ContainerRecord to fill
inline constexpr std::uint16_t lend = 5;     // second: far pointer to the far pointer that gets a copy
inline constexpr std::uint16_t release = 9;  // gives the copy lent for that id back
}  // namespace record_mode

// A picture of a container record: a bitmap handle; `number` is loaded into it by a program when the
// handle is 0 (kind bit 1 an icon, bit 2 an image).
struct PictureEntry {
  U32 handle;
  U16 number;
  std::uint8_t kind;
  std::uint8_t reserved;
};
QEL_ASSERT_SIZE(PictureEntry, 8);

// A record of a container, and a node of its tree (4130 gives the root, whose children and the
// children's following siblings are records too). Text and pictures are copied; a record with neither
// takes away the record of its id.
struct ContainerRecord {
  U16 reserved;
  U16 id;
  U16 style;  // container_record_style
  U16 reserved_too;
  U16 words[2];  // the program's own, kept
  Far<const char> text;
  U16 text_number;
  U16 picture_count;
  Far<PictureEntry> pictures;  // the first one is the record's icon
  U32 value;                   // the program's own, kept
  U16 word;
  U16 column_count;
  Far<void> columns;  // the program's own, kept in place
  U16 tree_text;      // a text kept by PyxStoreText
  U16 detail_count;
  Far<U16> details;  // texts kept by PyxStoreText, shown in the detail view
  Far<const char> second_text;
  std::uint8_t reserved_three[4];
  U16 second_text_number;
  U16 another_word;
  Far<ContainerRecord> first_child;
  Far<ContainerRecord> next_sibling;
  I16 x;  // where it lies, from the container's bottom left
  I16 y;
  U16 reserved_four;
  U16 source;  // the container that it lies in, or left for a drop
};
QEL_ASSERT_SIZE(ContainerRecord, 72);
QEL_ASSERT_OFFSET(ContainerRecord, text, 12);
QEL_ASSERT_OFFSET(ContainerRecord, picture_count, 18);
QEL_ASSERT_OFFSET(ContainerRecord, column_count, 30);
QEL_ASSERT_OFFSET(ContainerRecord, tree_text, 36);
QEL_ASSERT_OFFSET(ContainerRecord, second_text, 44);
QEL_ASSERT_OFFSET(ContainerRecord, second_text_number, 52);
QEL_ASSERT_OFFSET(ContainerRecord, first_child, 56);
QEL_ASSERT_OFFSET(ContainerRecord, source, 70);
namespace container_record_style {
inline constexpr std::uint16_t expanded = 0x0001;  // its children show in the tree view
}  // namespace container_record_style

// What a container shows: each record as an icon placed freely, the records as a tree (a record below the
// one whose child it came as, by its tree text), or a row per record with its text and details.
namespace container_view {
inline constexpr std::uint16_t icons = 1;
inline constexpr std::uint16_t tree = 2;
inline constexpr std::uint16_t details = 3;
}  // namespace container_view

// What a drop or an opened record tells.
struct ItemStructure {
  U32 source;  // the window of the container that the records lie in
  Far<ContainerRecord> records;
  U16 count;
  U16 mode;  // item_mode
};
QEL_ASSERT_SIZE(ItemStructure, 12);
namespace item_mode {
inline constexpr std::uint16_t copy = 1;  // Ctrl held at the drop
inline constexpr std::uint16_t move = 2;
}  // namespace item_mode

struct PlaceEntry {
  I32 x;
  I32 y;
  U16 id;
};
QEL_ASSERT_SIZE(PlaceEntry, 10);

// An item of a control: a list or group entry (numbered from 1 in the template's order), a menu item by
// its id, a notebook page, a field of a spin group and each entry of its list (by the field's id and the
// entry's number from 1). The numbers are the program's own, kept for it.
struct ControlItem {
  U16 id;
  U16 text_number;
  U16 second_text_number;
  U16 picture_number;
  U32 picture_handle;
  U16 entry;  // 0 for the item itself
  U16 kind;   // a spin group's field: spin_field_kind
};
QEL_ASSERT_SIZE(ControlItem, 16);
namespace spin_field_kind {
inline constexpr std::uint16_t plain = 1;   // a text
inline constexpr std::uint16_t number = 2;  // a number between two bounds
inline constexpr std::uint16_t list = 3;    // one of the entries of its list
}  // namespace spin_field_kind

// A field of a spin group for 4130; the records are chained from the first one, which only anchors the
// chain. A field whose id is there already is changed, any other is added after the others.
struct SpinFieldRecord {
  U32 field;
  U32 lowest;
  U32 highest;
  U32 value;
  U32 step;  // with word spin_field_has_list: a far pointer to the list's entries, one a line
  Far<SpinFieldRecord> next;
  U16 word;
};
QEL_ASSERT_SIZE(SpinFieldRecord, 26);
QEL_ASSERT_OFFSET(SpinFieldRecord, next, 20);
inline constexpr std::uint16_t spin_field_has_list = 64;

// What the toolkit keeps of every panel and control for the program, reached through the far pointer in
// the window word control_data_word of each window of the toolkit's classes.
struct ControlData {
  U16 text_number;
  U16 picture_number;
  U16 alternate_picture_number;  // an icon's
  U32 picture_handle;
  U16 kind;   // an entry field's 1 (a multi-line field 2); a button's kind byte
  U16 style;  // a combination's style
  U16 base_id;
  U16 subordinate_count;
  U16 subordinates[4];  // the ids of the prompt labels of an entry field
  Far<ControlItem> items;
  U16 item_count;
};
QEL_ASSERT_SIZE(ControlData, 32);
inline constexpr std::int32_t control_data_word = 0;
inline constexpr std::uint16_t control_window_bytes = 4;

inline constexpr MessageParameter record_by_id = 0x10000;
inline constexpr MessageParameter record_access = 1;
inline constexpr MessageParameter record_release = 2;

namespace state_bit {
inline constexpr std::uint16_t enabled = 4;
inline constexpr std::uint16_t checked = 32;
inline constexpr std::uint16_t waiting = 16;    // a panel's: the pointer shows that it waits
inline constexpr std::uint16_t input_off = 64;  // a panel's: it takes no input and shows it
inline constexpr std::uint16_t busy = 128;      // input is swallowed; closing still works
}  // namespace state_bit

namespace notification_style {
inline constexpr std::uint32_t focus = 0x01;
inline constexpr std::uint32_t selection = 0x02;
inline constexpr std::uint32_t command = 0x04;
inline constexpr std::uint32_t changed = 0x08;  // 4109
inline constexpr std::uint32_t items = 0x10;    // 4145 and 4161
}  // namespace notification_style

// The control ids of a panel's menus.
inline constexpr ControlId system_menu = 0x8002;
inline constexpr ControlId menu_bar = 0x8005;

// Three panel files, each given as name part, extension and directory; a null name leaves the file out.
struct FileSetRecord {
  U16 version;
  struct File {
    Far<const char> name;
    Far<const char> extension;
    Far<const char> directory;
  } files[3];
  U32 reserved;
};
QEL_ASSERT_SIZE(FileSetRecord, 42);
QEL_ASSERT_OFFSET(FileSetRecord, files[1].name, 14);

// What the toolkit keeps of a connection, named by every record of its panels.
struct ConnectionStructure {
  std::uint8_t reserved[32];
  U32 connection;
};
QEL_ASSERT_SIZE(ConnectionStructure, 36);

// The record of a panel or of a control.
struct ToolkitRecord {
  U32 window;
  U32 reserved;
  Far<ConnectionStructure> connection;
  U32 callers;  // the caller's own, kept as it is written
  U32 reserved_too;
  U16 control;
  U16 panel;
  U16 access;
  std::uint8_t rest[6];
};
QEL_ASSERT_SIZE(ToolkitRecord, 32);
QEL_ASSERT_OFFSET(ToolkitRecord, callers, 12);
QEL_ASSERT_OFFSET(ToolkitRecord, control, 20);
QEL_ASSERT_OFFSET(ToolkitRecord, panel, 22);

// The class information that PyxQueryClass gives.
struct ToolkitClass {
  U32 style;
  U32 procedure;  // Far of the window procedure
  U16 window_bytes;
};
QEL_ASSERT_SIZE(ToolkitClass, 10);

inline constexpr std::uint16_t toolkit_classes = 2;

// Picture kinds, and the bits of a panel file's picture that serves them.
namespace picture_kind {
inline constexpr std::uint16_t image = 1;
inline constexpr std::uint16_t icon = 2;
inline constexpr std::uint16_t graphics = 4;
}  // namespace picture_kind

// An image file by drive path, in three parts.
struct PictureName {
  Far<const char> name;
  Far<const char> extension;
  Far<const char> directory;
};
QEL_ASSERT_SIZE(PictureName, 12);

// An insert of a message: a text, or a number shown in decimal when the text is null.
struct MessageInsert {
  Far<const char> text;
  U16 number;
};
QEL_ASSERT_SIZE(MessageInsert, 6);
inline constexpr std::uint16_t most_message_inserts = 10;

extern "C" {
// Makes the toolkit's classes; `node_files` are looked in last by every connection.
ToolkitCode PyxStart(const AnchorBlock* anchor, const QueueHandle* queue,
                     const FileSetRecord* node_files) noexcept;
ToolkitCode PyxStop(AnchorBlock anchor, QueueHandle queue) noexcept;
// Set A, then set B when its flag is 1. Every file is read and checked at once.
ToolkitCode PyxOpenConnection(ConnectionHandle* handle, const char* name, const FileSetRecord* set_a,
                              std::uint16_t set_a_flag, const FileSetRecord* set_b, std::uint16_t set_b_flag,
                              std::uint16_t, std::uint16_t) noexcept;
// Closes every panel of the connection.
ToolkitCode PyxCloseConnection(ConnectionHandle handle) noexcept;
// To the panel (control 0) or one of its controls. With connection 0 the panel is given by its window.
// The low word of the result is the toolkit code, the high word the reply.
std::uint32_t PyxSendMessage(ConnectionHandle handle, std::uint32_t panel, ControlId control,
                             std::uint16_t message, MessageParameter first, MessageParameter second,
                             std::uint16_t) noexcept;
// Makes panel `id` (at least 33, once per connection) from the template of that id, hidden.
ToolkitCode PyxGetPanel(ConnectionHandle handle, PanelId id, const void* get_record, std::uint32_t,
                        std::uint32_t, std::uint32_t, std::uint32_t) noexcept;
ToolkitCode PyxDisplayPanel(ConnectionHandle handle, PanelId id, std::uint16_t how, void* result) noexcept;
ToolkitCode PyxRegisterClass(std::uint16_t kind, const char* name, std::uint32_t style,
                             std::uint16_t window_bytes, WindowProcedure procedure) noexcept;
// A class of the program's own, which templates may name as a user class; registering it again replaces
// its procedure.
ToolkitCode PyxRegisterUserClass(std::uint16_t kind, const char* name, std::uint32_t style,
                                 std::uint16_t window_bytes, WindowProcedure procedure) noexcept;
ToolkitCode PyxQueryClass(std::uint16_t kind, const char* name, ToolkitClass* information) noexcept;
// Shows message `number` of the connection's files, its %1 to %9 replaced by the inserts, in a window
// with the title and place of panel template `panel`, until the user presses one of its buttons, whose
// answer word goes to `answer`; closing the window answers 0. A first text stands for the template's title,
// a second one below the message. Meanwhile the other windows paint but take no input, and what is
// posted to object windows waits; the end of one of them ends the message with 0.
ToolkitCode PyxShowMessage(ConnectionHandle handle, std::uint16_t number, std::uint32_t, PanelId panel,
                           std::uint16_t, const MessageInsert* inserts, std::uint16_t count,
                           const char* first_text, const char* second_text, std::uint16_t,
                           std::uint16_t* answer) noexcept;
// A picture as a bitmap handle of the window system: the image file that `name` gives, else picture `id` of
// the connection's files, which must serve `kind` (819 when it serves others, 505 when there is none, 301
// when the file cannot be read).
ToolkitCode PyxLoadPicture(ConnectionHandle handle, std::uint16_t id, const PictureName* name,
                           std::uint16_t kind, std::uint16_t, std::uint16_t, U32* picture) noexcept;
// Keeps a copy of the text in the text store and writes its token into the field, such as a container
// record's tree text or one of its details. The same text always gives the same token.
ToolkitCode PyxStoreText(const char* text, U16* field) noexcept;
// The text of an id in the connection's files, cut to the buffer.
ToolkitCode PyxQueryText(ConnectionHandle handle, std::uint16_t id, std::uint16_t, std::uint16_t,
                         std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                         char* buffer, std::uint16_t size) noexcept;
}

}  // namespace qel
