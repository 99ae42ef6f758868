// The view QELSTV01, which shows six trace records at a time. All its state is in the screen.
#pragma once

#include "logging/qelstuu0/qelstuu0_screens.h"
#include "logging/screen_utility/screen_utility.h"
#include "qel/log_utilities.h"

namespace qel::logging {

inline constexpr std::string_view trace_view = screen::view::QELSTV01;
inline constexpr std::string_view list_panel = screen::panel::QELSTS01,
                                  captured_panel = screen::panel::QELSTPL2,
                                  header_panel = screen::panel::QELSTPL3;

// Follows an array in the panel data: the first line and the first column that are shown.
struct ArrayOrigin {
  U16 line;
  U16 column;
};

template <class Element, std::size_t count>
struct PanelArray {
  std::array<Element, count> lines{};
  ArrayOrigin origin;
};

inline constexpr std::size_t captured_lines = 27;

struct TracePanel {
  using ListLine = Text<220>;

  Text<12> file = "";
  Text<20> directory = "";
  NodeName node = "";

  PanelArray<U16, trace_page_slots> indexes;
  PanelArray<ListLine, trace_page_slots> hexadecimal;
  PanelArray<ListLine, trace_page_slots> characters;
  PanelArray<ListLine, 1> column_ruler;
  ListLine position_ruler;
  U16 reserved_3148;
  U16 column;  // the offset in the records of the first byte shown

  PanelArray<Text<32>, captured_lines> captured_hexadecimal;
  PanelArray<Text<16>, captured_lines> captured_characters;
  PanelArray<Text<4>, captured_lines> captured_offsets;
  U16 captured_index;

  Text<9> date;
  Text<12> time;
  RESNAME sender;
  RESNAME destination;
  NodeName tracing_node;
  Text<8> record_reserved_48;
  RESNAME traced_at;
  Text<10> record_reserved_74;
  Field<TracePoint> point;
  U16 result;
  U16 reason;
  Field<MessageType> type;
  U16 captured_length;
  U16 header_index;

  RESNAME spooler;
  RESNAME printer;
  Flags<PanelFlag> flags;
  Bytes<2> reserved_4716;
};
QEL_ASSERT_SIZE(TracePanel, 4718);
QEL_ASSERT_OFFSET(TracePanel, column, 3150);
QEL_ASSERT_OFFSET(TracePanel, date, 4570);
QEL_ASSERT_OFFSET(TracePanel, spooler, 4680);

struct TraceScreenState {
  U16 first_index;
  U16 forward_index;  // where %FORWARD starts
  std::array<U16, trace_page_slots> indexes{};
  Field<TraceAction> pending;
  Bytes<4> reserved_18;
  // Of the last request for captured bytes.
  NodeName node;
  Text<12> file;
  Text<20> directory;
  Bytes<34> reserved_62;
  Text<8> panel_table;  // to return to
  Bytes<1696> reserved_104;
  TracePage page{};
};
QEL_ASSERT_SIZE(TraceScreenState, 3240);
QEL_ASSERT_OFFSET(TraceScreenState, page, 1800);

using TraceScreen = Screen<TracePanel, TraceScreenState>;

// The command callback.
Result STUScreenInterface(ScreenData* input, const char* own_name, ScreenOutput* output);

}  // namespace qel::logging
