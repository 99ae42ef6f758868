// The application UI interface (QELCLS05): an application shows panels through the windowed UI
// resource that its UI definition names, acts on them, and has what the operator does brought to its
// exits. Every request entry takes a parameter block whose target names the UI definition; a time-out of
// 0 sends and returns at once (docs/windows.md says how such an answer is collected). All state is in the
// caller's records: the library keeps none between calls.
#pragma once

#include "qel/request.h"
#include "qel/ui_protocol.h"

namespace qel::ui {

struct ApplicationName {
  U16 id;  // a text of the panel files; 0: the text
  Far<const char> text;
};

struct ConnectionRecord {
  U32 handle;  // 0 while not connected
  Name18 ui_resource;
  Far<const ApplicationName> name;  // optional; else the application's resource name
  U16 conversion;                   // non-zero: the UI resource's node holds data the other way round
  U16 layout;                       // opened_panel_layout: the last event's opened panel goes to +40
  Bytes<10> reserved_30;
  U16 opened_panel;
};
QEL_ASSERT_SIZE(ConnectionRecord, 42);
inline constexpr std::uint16_t opened_panel_layout = 130;

struct PanelDescriptor {
  U16 template_id;
  U16 words[2];
  Text<24> text;
};
QEL_ASSERT_SIZE(PanelDescriptor, 30);

struct GetPanelRecord {
  Far<ConnectionRecord> connection;
  U16 panel;
  Far<PanelDescriptor> descriptor;
  U32 values[2];
};
QEL_ASSERT_SIZE(GetPanelRecord, 18);

struct DisplayPanelRecord {
  Far<ConnectionRecord> connection;
  U16 panel;
  U16 how;
  Bytes<4> reserved_8;
  Far<const void> user_data;  // optional; its first word is its length, 2 to 50000
};
QEL_ASSERT_SIZE(DisplayPanelRecord, 16);

// An insert of a message: a number, or (number 0) a text.
struct InsertItem {
  U16 number;
  Far<const char> text;
};
QEL_ASSERT_SIZE(InsertItem, 6);
inline constexpr std::uint16_t most_inserts = 9;

struct DisplayMessageRecord {
  Far<ConnectionRecord> connection;
  U16 number;  // of a message of the connection's panel files
  U16 panel;   // at least 33
  U32 value;
  U16 word;
  U32 second_value;
  Far<const InsertItem> inserts;
  U16 insert_count;
  U16 answer;  // sent as it stands; brings back the operator's answer
};
QEL_ASSERT_SIZE(DisplayMessageRecord, 26);
QEL_ASSERT_OFFSET(DisplayMessageRecord, answer, 24);

struct FieldListEntry {
  U16 words[2];
  Bytes<6> reserved_4;
};
QEL_ASSERT_SIZE(FieldListEntry, 10);

// The items that an event of kind 256 or 512 reports, for the length of the exit's call.
struct FieldList {
  U32 source_window;
  Far<FieldListEntry> entries;
  U16 count;
  U16 mode;
  Name18 source_sender;
  U32 source_handle;
  U16 source_panel;
  U16 source_word;
  U32 x;
  U32 y;
  Bytes<20> reserved_46;
};
QEL_ASSERT_SIZE(FieldList, 66);

struct PanelEventRecord {
  U16 panel;
  U16 control;
  U16 code;
  U16 kind;
  U16 extra;
  U32 user_data;
  U32 connection;
  Name18 uicb;
  Far<FieldList> items;
};
QEL_ASSERT_SIZE(PanelEventRecord, 40);

using UserExitRoutine = void (*)(PanelEventRecord* event);

struct UserExitRecord {
  Far<ConnectionRecord> connection;
  U16 panel;
  U16 control;
  U16 codes[2];
  U16 flags;       // of event::
  Far<void> exit;  // a UserExitRoutine
  Far<PanelEventRecord> event_record;
  Far<void> user_data;
};
QEL_ASSERT_SIZE(UserExitRecord, 26);

// A text, or the id of a text of the panel files.
struct TextItemRecord {
  U16 id;
  Far<const char> text;
};
QEL_ASSERT_SIZE(TextItemRecord, 6);

// The value kinds of actions 1 and 2.
namespace value_kind {
inline constexpr std::uint16_t state = 1, text = 2, bytes = 3, picture = 4, values = 5, children = 6,
                               word = 7, none = 8, second_text = 9, wide = 10, reset = 11;
}

// A picture (kind 4): of the panel files by its number, or for kind 4 (graphics) from a file; the file
// name is a drive path, or empty for the text of the picture's number.
struct PictureValue {
  U16 number;
  U16 kind;  // 1 an image, 2 an icon, 4 graphics
  Text<33> file;
};
QEL_ASSERT_SIZE(PictureValue, 37);

// A child of a control (query kind 6).
struct ChildEntry {
  U16 type;
  U16 id;
};
QEL_ASSERT_SIZE(ChildEntry, 4);

// An item of a value list (kind 5): a text, or a 16-bit or 32-bit number.
struct ValueItem {
  U16 kind;  // 0 text (value: a far pointer to it), 1 16-bit, 2 32-bit
  U32 value;
};
QEL_ASSERT_SIZE(ValueItem, 6);

// An entry of a list for action 3 with entry kind 2.
struct ListEntry {
  U16 operation;  // 1 insert or change, 2 take away
  U16 item;       // 0: a new entry, given the next free id
  U16 position;   // before the entry at this place; 0: the last
  U16 style;      // 0x08 selected, 0x20 the cursor
  Far<const TextItemRecord> text;
  U16 words[2];  // the application's own, kept with the entry
};
QEL_ASSERT_SIZE(ListEntry, 16);

// An item of a menu (the menu bar, the system menu or a submenu) for action 3 with entry kind 1.
struct MenuEntry {
  U16 operation;  // 1 insert or change, 2 take away
  U16 menu;       // where it goes: the menu's own id, or the item of the submenu
  U16 item;
  U16 word;
  U16 style;      // 0x04 a picture, 0x20
  U16 attribute;  // 0x40, 0x80
  U16 picture;    // a picture of the panel files, or 0
  Far<const TextItemRecord> help;
  Far<const TextItemRecord> text;
  U16 position;  // among the menu's items
  U16 shown;     // 0 or 16
  U16 help_number;
};
QEL_ASSERT_SIZE(MenuEntry, 28);
QEL_ASSERT_OFFSET(MenuEntry, text, 18);

// The entry kinds of action 3.
namespace entry_kind {
inline constexpr std::uint16_t menu = 1, list = 2, field_list = 6;
}

// The record of action 3, which panel-action record +14 names in place of an ActionRecord.
struct EntryActionRecord {
  U16 control;
  U16 items[2];
  U16 kind;                 // of entry_kind
  U16 count;                // of entries; the library counts a field list as 1
  Far<const void> entries;  // an array of MenuEntry or ListEntry, or a FieldList: the items that an event
                            // reported, moved or copied from their container into this one
};
QEL_ASSERT_SIZE(EntryActionRecord, 14);

struct ActionRecord {
  U16 control;
  U16 items[2];
  U16 kind;
  U16 word;         // action 2: the control's type
  U16 count;        // action 2: the number of values
  Far<void> value;  // action 1: the value record; action 2: the value block, which the caller frees
};
QEL_ASSERT_SIZE(ActionRecord, 16);

namespace action {
inline constexpr std::uint16_t set = 1, query = 2, insert = 3, close = 4, set_busy = 5, clear_busy = 6;
}

struct PanelActionRecord {
  U16 action;
  Far<ConnectionRecord> connection;
  U16 panel;
  Far<U16> user_data;  // action 2: a buffer whose first word is its size, for a copy of the panel's data
  U16 word;
  Far<void> record;  // an ActionRecord for actions 1 and 2, an EntryActionRecord for action 3
};
QEL_ASSERT_SIZE(PanelActionRecord, 18);

// What an alert exit is given: what the operator chose while alerts waited.
struct AlertActionRecord {
  U16 action;  // 1 the alert picture of a panel, 2 the alert message
  U32 connection;
  U16 second_word;  // 255 when the alert message was answered with its first button
  Name18 uicb;
};
QEL_ASSERT_SIZE(AlertActionRecord, 26);

using AlertExitRoutine = void (*)(AlertActionRecord* action);

// Says that alerts wait (kind 1), or no longer (kind 0). Only one connection at a time owns the indication.
struct AlertIndicationRecord {
  U16 kind;
  Far<ConnectionRecord> connection;
  Far<void> exits[2];  // AlertExitRoutines: for a choice of the picture, and of the message
  U16 insert_count;
  Far<AlertActionRecord> action_record;
  Far<const InsertItem> inserts;  // of the alert message: identifier, date, time and origin
};
QEL_ASSERT_SIZE(AlertIndicationRecord, 24);
QEL_ASSERT_OFFSET(AlertIndicationRecord, action_record, 16);

// What QEL_RECEIVE filled in.
struct ReceiveArea {
  U32 size;
  Far<void> data;
  Far<const char> information;  // begins with the sender's name
};
QEL_ASSERT_SIZE(ReceiveArea, 12);

extern "C" {
Result QEL_UI_CONNECT(ParameterBlock* block, ConnectionRecord* connection) noexcept;
Result QEL_UI_DISCONNECT(ParameterBlock* block, ConnectionRecord* connection) noexcept;
Result QEL_UI_GET_PANEL(ParameterBlock* block, GetPanelRecord* record) noexcept;
Result QEL_UI_DISPLAY_PANEL(ParameterBlock* block, DisplayPanelRecord* record) noexcept;
Result QEL_UI_SET_USEREXIT(ParameterBlock* block, UserExitRecord* record) noexcept;
Result QEL_UI_PANEL_ACTION(ParameterBlock* block, PanelActionRecord* record) noexcept;
// Shows a message of the panel files and waits for the operator's answer, which goes to record +24.
Result QEL_UI_DISPLAY_MSG(ParameterBlock* block, DisplayMessageRecord* record) noexcept;
Result QEL_UI_ALERT_IND(ParameterBlock* block, AlertIndicationRecord* record) noexcept;
// Takes a received panel event apart and calls the user exit that it names.
Result QEL_UI_PROCESS(ParameterBlock* block, ReceiveArea** area) noexcept;
// Takes a received alert action apart and calls the alert exit that it names.
Result QEL_UI_ALERT_PROCESS(ParameterBlock* block, ReceiveArea* area) noexcept;

// For answers of requests sent with time-out 0.
Result UI_CONNECT_RESPONSE(std::uint16_t conversion, MessageHeader* answer,
                           ConnectionRecord* connection) noexcept;
Result UI_DISCONNECT_RESPONSE(MessageHeader* answer) noexcept;
Result UI_DISPLAY_MSG_RESPONSE(std::uint16_t conversion, MessageHeader* answer,
                               DisplayMessageRecord* record) noexcept;
Result UI_PANEL_ACTION_RESPONSE(std::uint16_t conversion, std::uint16_t own_code_page,
                                std::uint16_t partner_code_page, MessageHeader* answer,
                                PanelActionRecord* record) noexcept;

Result UI_RESOLVE_RES(const char* name, std::uint16_t* conversion) noexcept;
Result UI_RESOLVE_RES2(const char* name, std::uint16_t* conversion, std::uint16_t* code_page) noexcept;
Result UI_FIND_UICB(const char* name, DirectoryEntry** uicb) noexcept;
Result UI_SWAP(std::uint16_t flag, const void* source, void* destination, std::uint16_t length,
               std::uint16_t type, std::uint16_t direction) noexcept;
Result UI_XLATE(std::uint16_t flag, const char* source, std::uint16_t source_length,
                std::uint16_t source_page, char* destination, std::uint16_t destination_length,
                std::uint16_t destination_page) noexcept;
}

}  // namespace qel::ui
