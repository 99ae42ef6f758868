// The view QELSTV01, which shows six trace records at a time. All its state is in the screen.
#pragma once

#include "logging/qelstuu0/qelstuu0_screens.h"
#include "qel/log_utilities.h"
#include "qel/panel_server.h"

namespace qel::logging {

inline constexpr std::string_view trace_view = screen::view::QELSTV01;
inline constexpr std::string_view list_panel = screen::panel::QELSTS01,
                                  captured_panel = screen::panel::QELSTPL2,
                                  header_panel = screen::panel::QELSTPL3;

inline constexpr std::size_t captured_lines = 27;

// The unnamed fields are the position ruler, which scrolls with the dump, and the offset in the records of
// the first byte shown, which follows it: the second of its two words.
using TracePanel = screen::QELSTD01;
inline U16& shown_column(TracePanel& panel) { return panel.reserved_3148[1]; }
static_assert(decltype(TracePanel::RESTHEX)::size() == captured_lines);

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
