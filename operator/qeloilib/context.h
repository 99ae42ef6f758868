// The state of one operator session. The session program owns it; the library keeps none of its own. The
// dialog manager holds addresses within it, so it never moves.
#pragma once

#include "operator/qeloilib/key_legend.h"
#include "operator/qeloilib/panel_data.h"
#include "operator/qeloilib/view_stack.h"
#include "qel/resource.h"
#include "qel/screen.h"

namespace qel::oi {

struct Cursor {
  Name field = "";
  U16 row;
  U16 position;
};

// The storage of the session's own dialog variables.
struct Variables {
  Text<80> window = "";
  Text<8> date = "";
  Text<8> time = "";
  NodeName node = "";
  Name view = "";  // the current one; blank when it is to be entered afresh
  Text<66> command_line = "";
  Text<62> title = "";
  Text<80> message = "";
  LegendLine legend = "";
  Text<100> error = "";
  Name key_commands[definitions::function_keys];
  U16 action_choice;
  U16 menu_choice;
  U16 confirmation;
  Cursor cursor;
  Cursor reported_cursor;
  Text<66> command = "";
  Text<2> response;  // the scan code of the key, and a second byte
  U16 refresh_seconds;
  Text<17> user = "";
  Text<1> ends_node = "";  // "Y" when the node stops as this session ends
};

// A screen output, checked and taken apart.
struct Answer {
  ScreenHeader header;
  RESNAME sender;
  std::string panel;
  std::string carried;
  std::vector<LogInsert> inserts;
  bool asks_for_other_view = false;
};

// What the session has with the destination of the current view.
struct Conversation {
  bool open = false;  // an answer has come
  bool first_input = false;
  ScreenFunction function = ScreenFunction::input;
  Flags<PanelFlag> flags;
  std::size_t panel_length = 0;  // to be sent
  std::string carried;
  std::optional<Answer> answer;  // until the next view cycle has taken it over
};

// Ends a round of the session; the operator is shown the text.
struct ViewFailure {
  std::string text;
};

struct SessionContext {
  SessionContext(DirectoryEntry& own_entry, SessionRecord& own_block)
      : entry(own_entry), block(own_block), name(own_block.name), request_name(own_block.related) {}
  SessionContext(const SessionContext&) = delete;

  bool security_active() const { return node.head.flags.has(NodeFlag::security); }
  bool has_destination() const { return !view.destination.blank(); }
  // A parameter block for any request but screen input.
  Call call(std::string_view target) const { return {request_name.view(), target}; }

  DirectoryEntry& entry;
  SessionRecord& block;
  const RESNAME name;
  const RESNAME request_name;
  const NodeSegment& node = *locate_segment<NodeSegment>();
  const OperatorSegment& settings = *locate_segment<OperatorSegment>();

  Variables variables;

  ViewStack stack;
  Name next_view = "";
  definitions::ViewRecord view;
  definitions::PanelTableRecord panel_table;
  definitions::KeySetRecord key_set;
  KeyLegend legend;
  PanelData data;
  Conversation conversation;

  Name panel_to_show = "";
  Name panel_on_screen = "";
  std::string libraries_in_force;
  std::uint16_t beeps = 0;
  bool beep_suppressed = false;
  bool time_out_defined = false;

  // Of the last read of the view's panel.
  std::int16_t key = screen_key::enter;
  bool command_line_used = false;
  bool data_changed = false;

  bool logged_on = false;
  bool ending = false;
  bool node_stop_asked = false;
  bool tracing = false;
  bool panel_names_shown = false;
  bool logging = false;
  bool log_begun = false;
};

}  // namespace qel::oi
