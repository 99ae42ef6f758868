// The requests between an application and the windowed UI resource, their answers and the indications
// that come back. Every layout is a body: it follows the data part's length word. A token is an address
// of the application's own, carried and handed back unchanged; only its sender follows it.
#pragma once

#include "qel/message.h"

namespace qel::ui {

using Token = U32;
using Name18 = TerminatedName;

inline constexpr MessageType connect_request = MessageType(277);
inline constexpr MessageType disconnect_request = MessageType(278);
inline constexpr MessageType message_request = MessageType(279);
inline constexpr MessageType display_request = MessageType(280);
inline constexpr MessageType get_panel_request = MessageType(281);
inline constexpr MessageType panel_action_request = MessageType(282);
inline constexpr MessageType log_operation = MessageType(283);
inline constexpr MessageType panel_event = MessageType(285);
inline constexpr MessageType user_exit_request = MessageType(284);
inline constexpr MessageType alert_request = MessageType(286);
inline constexpr MessageType alert_action = MessageType(287);

// A directory and a file name, each zero-ended within its field.
struct FilePair {
  Text<33> directory;
  Text<13> name;
};
QEL_ASSERT_SIZE(FilePair, 46);

struct FileSet {
  U16 word;
  FilePair files[3];
};
QEL_ASSERT_SIZE(FileSet, 140);

inline constexpr std::uint16_t file_sets_given = 2;

// An application name follows: a text id, then a zero-ended text.
struct ConnectRequest {
  U32 handle;  // 0; the answer brings the connection's
  Token connection_record;
  Name18 reply_to;
  U16 file_set_count;
  U16 second_count;
  FileSet set_a;
  FileSet set_b;
  FilePair library;
  Name18 further_name;
  U16 name_id;
};
QEL_ASSERT_SIZE(ConnectRequest, 376);
QEL_ASSERT_OFFSET(ConnectRequest, set_a, 30);
QEL_ASSERT_OFFSET(ConnectRequest, set_b, 170);
QEL_ASSERT_OFFSET(ConnectRequest, set_b.files[2].name, 297);
QEL_ASSERT_OFFSET(ConnectRequest, library, 310);
QEL_ASSERT_OFFSET(ConnectRequest, further_name, 356);
// The body of a connect with an empty name.
inline constexpr std::size_t connect_size = sizeof(ConnectRequest) + 1;

struct DisconnectRequest {
  U32 handle;
  Name18 uicb;
};
QEL_ASSERT_SIZE(DisconnectRequest, 22);

// The first and second texts follow, of the lengths given (0: none), then the inserts: each a kind word, then
// for kind 0 a number, for kind 1 a zero-ended text.
struct MessageRequest {
  U16 answer;  // the answer brings the operator's answer in it
  U32 handle;
  Name18 uicb;
  U16 number;
  U16 panel;
  U32 value;
  U16 word;
  U32 second_value;
  U32 text_lengths[2];
  U16 last_word;
  U16 insert_count;
};
QEL_ASSERT_SIZE(MessageRequest, 50);
QEL_ASSERT_OFFSET(MessageRequest, number, 24);
QEL_ASSERT_OFFSET(MessageRequest, text_lengths, 38);
inline constexpr std::uint16_t insert_number = 0, insert_text = 1;

// The panel's user data follow, `length` bytes whose first word is their length.
struct DisplayRequest {
  U32 handle;
  Name18 uicb;
  U16 panel;
  U16 how;
  U16 length;
};
QEL_ASSERT_SIZE(DisplayRequest, 28);

struct GetPanelRequest {
  U32 handle;
  Name18 uicb;
  U16 panel;
  U16 descriptor[3];  // the template's id and two words
  U32 values[2];
  Text<24> descriptor_text;
  U32 reserved[2];
};
QEL_ASSERT_SIZE(GetPanelRequest, 70);
QEL_ASSERT_OFFSET(GetPanelRequest, values, 30);

struct UserExitRequest {
  U32 handle;
  Name18 uicb;
  U16 panel;
  U16 control;
  U16 codes[2];
  U16 flags;
  Token user_exit;
  Token event_record;
  Token user_data;
};
QEL_ASSERT_SIZE(UserExitRequest, 44);

// The action's own part follows.
struct PanelActionRequest {
  U32 handle;
  U16 action;
  Name18 uicb;
  U16 word;
  U16 panel;
};
QEL_ASSERT_SIZE(PanelActionRequest, 28);

// The user exits' event flags, one per event kind.
namespace event {
inline constexpr std::uint16_t command = 0x0001;
inline constexpr std::uint16_t chosen = 0x0002;
inline constexpr std::uint16_t selected = 0x0004;
inline constexpr std::uint16_t focus_gained = 0x0008;
inline constexpr std::uint16_t focus_lost = 0x0010;
inline constexpr std::uint16_t control_notice = 0x0020;
inline constexpr std::uint16_t close_asked = 0x0040;
inline constexpr std::uint16_t extended_selection = 0x0080;
inline constexpr std::uint16_t items_noticed = 0x0100;
inline constexpr std::uint16_t items_dropped = 0x0200;
inline constexpr std::uint16_t all = 0x03FF;
}  // namespace event

// Kinds 256 and 512 carry their items behind it, each two words.
struct PanelEvent {
  U16 control;
  U16 code;
  U16 kind;
  U16 extra;
  Token user_exit;
  Token connection_record;
  Token event_record;
  Token user_data;
  U16 panel;
  Name18 uicb;
  U16 opened_panel;
};
QEL_ASSERT_SIZE(PanelEvent, 46);

struct ItemsPart {
  U32 source_window;
  U16 count;
  U16 mode;
  Name18 source_sender;
  U32 source_handle;
  U16 source_panel;
  U16 source_word;
  U32 x;
  U32 y;
};
QEL_ASSERT_SIZE(ItemsPart, 42);

struct AlertAction {
  U16 action;
  U16 second_word;
  Token connection_record;
  Token alert_exit;
  Token action_record;
  Name18 uicb;
};
QEL_ASSERT_SIZE(AlertAction, 34);

}  // namespace qel::ui
