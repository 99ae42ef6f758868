#include "logging/qelstuu0/trace_screen.h"

#include <algorithm>

#include "logging/log_file/digits.h"
#include "logging/trace_file/trace_text.h"
#include "platform/files/paths.h"
#include "qel/common.h"
#include "qel/logging/msg.h"
#include "qel/record_files.h"
#include "runtime/common/print_prompt_screens.h"

namespace qel::logging {
namespace {

constexpr Timeout answer_wait = 240'000;
constexpr std::string_view list_field = TracePanel::field::DRM;

constexpr int shown_bytes = 22, column_step = 4, last_column = TraceSlot::record_length - shown_bytes;
constexpr int ruler_length = 200, ruler_step = 5;

// Two characters for each byte, with every fifth numbered.
std::string column_ruler(int column) {
  std::string ruler;
  for (int position = 0; position < ruler_length; position += ruler_step) {
    ruler += decimal(position, 2);
    ruler.resize(2 * (position + ruler_step), '.');
  }
  return ruler.substr(2 * column, 2 * shown_bytes);
}

std::string position_ruler() {
  std::string ruler(ruler_length, '.');
  for (int position = 0; position < ruler_length; position += ruler_step) {
    const std::string mark = position % (2 * ruler_step) == 0 ? std::to_string(position) : "|";
    ruler.replace(position, mark.size(), mark);
  }
  const std::string last = std::to_string(ruler_length - 1);
  return ruler.replace(ruler.size() - last.size(), last.size(), last);
}

template <class Array>
void blank(Array& array) {
  std::ranges::fill(array.lines, "");
  array.scroll = {};
}

// One input of the view.
class TraceDialogue {
 public:
  TraceDialogue(TraceScreen& screen, std::string_view own_name)
      : header_(screen.header), panel_(screen.panel), state_(screen.carried), own_name_(own_name) {}

  Result serve() {
    if (header_.SDBCMD == trace_view && panel_.flags.has(PanelFlag::first_input)) begin();
    Result result = rc::ok;
    if (header_.SDBKEY == screen_key::escape) {
      return_to_list();
    } else if (reply_to_print_prompt(header_) == PromptReply::confirmed) {
      const TraceAction action = state_.pending;
      return_to_list();
      if (action == TraceAction::print || action == TraceAction::spool) result = start_listing(action);
    } else if (header_.SDBKEY != screen_key::enter || !header_.SDBCMD.blank()) {
      result = header_.SDBVIEW == trace_view ? command() : rc::wrong_view;
    } else if (!on_list()) {
      return_to_list();
    } else if (header_.SDBCFLD == list_field) {
      result = GetRest();
    } else {
      panel_.flags.set(PanelFlag::stack_once);
    }
    std::ranges::copy(state_.indexes, panel_.INDEXES.begin());
    return result;
  }

 private:
  Result command() {
    using Handler = Result (*)(TraceDialogue&);
    static constexpr CommandWord<Handler> commands[] = {
        {"%FORWARD", [](auto& self) { return self.ScrollFunction(self.state_.forward_index); }},
        {"%BACK", [](auto& self) { return self.back(); }},
        {"%RIGHT", [](auto& self) { return self.ScrollRL(shown_column(self.panel_) + column_step); }},
        {"%LEFT", [](auto& self) { return self.left(); }},
        {"%GORWA", [](auto& self) { return self.ScrollRL(sizeof(TraceRecordHeader)); }},
        {"%GOTRC", [](auto& self) { return self.ScrollRL(0); }},
        {"%TOP", [](auto& self) { return self.top(); }},
        {"%BOTTOM", [](auto& self) { return self.bottom(); }},
        {"%GETREST", [](auto& self) { return self.GetRest(); }},
        {"%HDR", [](auto& self) { return self.HeaderDisplay(); }},
        {"%RWA", [](auto& self) { return self.HeaderDisplay(); }},
        {"%PRINT", [](auto& self) { return self.PrintSpool(TraceAction::print); }},
        {"%SPOOL", [](auto& self) { return self.PrintSpool(TraceAction::spool); }},
    };
    const std::optional<Handler> handler = command_of(header_.SDBCMD, commands);
    return handler ? (*handler)(*this) : rc::ok;
  }

  void begin() {
    const Flags<PanelFlag> flags = panel_.flags;
    panel_ = {.NODENAME = this_node().view(),
              .reserved_2928 = Text<220>::terminated(position_ruler()),
              .flags = {flags}};
    panel_.flags.clear(PanelFlag::enter_stays_in_session);
    state_ = {};
    clear_list();
    header_.SDBCMD = "%BOTTOM";
  }

  void show_column_ruler(int column) {
    panel_.RULER = column_ruler(column);
    std::ranges::fill(panel_.reserved_2924, U16{});
  }

  bool on_list() const { return header_.SDBPTBL == list_panel || header_.SDBPTBL.blank(); }
  bool nothing_listed() const { return panel_.DRM.lines[0].blank(); }

  void leave_list_for(std::string_view panel_table) {
    if (on_list()) state_.panel_table = header_.SDBPTBL;
    header_.SDBPTBL = panel_table;
    panel_.flags.clear(PanelFlag::enter_stays_in_session);
  }

  void return_to_list() {
    state_.pending = {};
    if (on_list()) return;
    header_.SDBPTBL = state_.panel_table;
    header_.SDBCFLD = list_field;
  }

  Result SendAPI(TraceUtilityRequest& request) {
    if (panel_.NODENAME.blank()) panel_.NODENAME = this_node().view();
    request.node = panel_.NODENAME;
    request.file = panel_.FILENAME;
    request.directory = panel_.DIRECTRY;
    Call block(own_name_, make_name(TraceUtilityRequest::server, panel_.NODENAME.view()).view(), answer_wait);
    const Result result = QEL_TRACE_UTIL(&block, &request);
    if (panel_.FILENAME.blank()) panel_.FILENAME = request.file;
    if (panel_.DIRECTRY.blank()) panel_.DIRECTRY = request.directory;
    return result;
  }

  static bool brings_page(Result result) {
    return result == rc::ok || result == rc::at_newest_record || result == rc::at_oldest_record;
  }

  Result ScrollFunction(std::uint16_t start) {
    TracePage page{};
    TraceUtilityRequest request{.index = start, .action = TraceAction::read_page, .reply = &page};
    const Result result = SendAPI(request);
    if (brings_page(result)) {
      state_.page = page;
      std::ranges::transform(page, state_.indexes.begin(), &TraceSlot::index);
      state_.pending = TraceAction::read_page;
      note_page_ends();
      show_columns(shown_column(panel_) < column_step ? 0 : std::min<int>(shown_column(panel_), last_column));
    } else if (result == rc::not_a_trace_file || result == rc::file_is_empty ||
               result == rc::file_not_found || result == msg::file_not_usable) {
      clear_list();
    }
    return result;
  }

  void note_page_ends() {
    state_.first_index = state_.indexes.front();
    state_.forward_index = state_.indexes.back();
  }

  void clear_list() {
    blank(panel_.DRM);
    blank(panel_.DRMTEXT);
    show_column_ruler(0);
    state_.indexes = {};
    state_.page = {};
    note_page_ends();
  }

  // The last record of the new page is the first of the old one.
  Result back() {
    const int start = std::max(state_.first_index - static_cast<int>(trace_page_slots - 1), 0);
    const Result result = ScrollFunction(start);
    return result == rc::at_newest_record && start <= static_cast<int>(trace_page_slots)
               ? rc::at_oldest_record
               : result;
  }

  Result top() {
    const Result result = ScrollFunction(0);
    return brings_page(result) ? rc::at_oldest_record : result;
  }

  Result bottom() {
    const Result result = ScrollFunction(TraceUtilityRequest::last_page);
    state_.forward_index = TraceUtilityRequest::last_page;
    return brings_page(result) ? rc::at_newest_record : result;
  }

  Result left() {
    const int column = shown_column(panel_) - column_step;
    const Result result = ScrollRL(column < column_step ? 0 : column);
    return result == rc::ok && column < column_step ? msg::at_left_edge : result;
  }

  Result ScrollRL(int column) {
    if (nothing_listed()) {
      shown_column(panel_) = 0;
      show_column_ruler(0);
      return rc::file_is_empty;
    }
    show_columns(std::min(column, last_column));
    return column > last_column ? msg::at_right_edge : rc::ok;
  }

  // The slots behind the end of a short file are zero, and no record has the time 0.
  static bool holds_record(const TraceSlot& slot) { return slot.header.seconds != 0; }

  void show_columns(int column) {
    shown_column(panel_) = column;
    show_column_ruler(column);
    panel_.DRM.scroll = panel_.DRMTEXT.scroll = panel_.INDEXES.scroll = {};
    for (std::size_t row = 0; row < trace_page_slots; ++row) {
      TraceSlot& slot = state_.page[row];
      const DumpLine line =
          holds_record(slot) ? DBCS_Display(slot.record(), column, shown_bytes) : DumpLine();
      panel_.DRM.lines[row] = line.hexadecimal;
      panel_.DRMTEXT.lines[row] = line.characters;
    }
  }

  // Null when the cursor is on no record.
  const TraceSlot* slot_at_cursor() const {
    const std::size_t row = header_.SDBCROW;
    return row < trace_page_slots && holds_record(state_.page[row]) ? &state_.page[row] : nullptr;
  }
  Result no_record_there() const { return nothing_listed() ? rc::file_is_empty : rc::function_not_valid; }

  Result GetRest() {
    const TraceSlot* slot = slot_at_cursor();
    if (!slot) return no_record_there();
    panel_.RESTINDX = slot->index;
    state_.node = panel_.NODENAME;
    state_.file = panel_.FILENAME;
    state_.directory = panel_.DIRECTRY;
    note_page_ends();

    CapturedBytes captured;
    TraceUtilityRequest request{
        .index = slot->index, .action = TraceAction::read_captured, .reply = &captured};
    if (const Result failure = SendAPI(request)) return failure;
    if (request.reply_size == 0) return msg::nothing_captured;
    // The blanks that fill the reply up are not the record's.
    const ByteView bytes =
        bytes_of(captured).first(std::min<std::size_t>(request.reply_size, slot->header.captured_length));
    panel_.RESTHEX.scroll = panel_.RESTTEXT.scroll = panel_.RESTOFFS.scroll = {};
    for (std::size_t row = 0; row < captured_lines; ++row) {
      const DumpLine line = DBCS_Display(bytes, row * dump_line_bytes, dump_line_bytes);
      panel_.RESTHEX.lines[row] = line.hexadecimal;
      panel_.RESTTEXT.lines[row] = line.characters;
      panel_.RESTOFFS.lines[row] = hexadecimal(row * dump_line_bytes, Text<4>::size());
    }
    leave_list_for(captured_panel);
    return rc::ok;
  }

  Result HeaderDisplay() {
    const TraceSlot* slot = slot_at_cursor();
    if (!slot) return no_record_there();
    const TraceRecordHeader& record = slot->header;
    const std::uint32_t seconds = record.seconds;
    panel_.TRCDATE = "";
    panel_.TRCTIME = "";
    _COTDTE(&seconds, 0, panel_.TRCDATE.data(), panel_.TRCTIME.data());
    panel_.SENDER = record.sender.view();
    panel_.DESTIN = record.destination.view();
    panel_.TRCNODE = record.tracing_node.view();
    panel_.reserved_4633 = record.reserved_48.view();
    panel_.TRACEDAT = record.traced_at.view();
    panel_.reserved_4658 = platform::lower_case(hexadecimal(record.reserved_74, 4));
    panel_.POINT = record.point;
    panel_.RESULT = record.result;
    panel_.REASON = record.reason;
    panel_.MSGTYPE = record.type;
    panel_.CAPTURED = record.captured_length.get();
    panel_.HDRINDEX = slot->index;
    leave_list_for(header_panel);
    return rc::ok;
  }

  Result PrintSpool(TraceAction action) {
    const NodeSegment& node = *locate_segment<NodeSegment>();
    state_.pending = action;
    note_page_ends();
    panel_.SPOOLRSN = node.default_spooler.view();
    panel_.PRNTRSNM = node.default_printer.view();
    leave_list_for(screen::panel::VNOIPC02);
    return rc::ok;
  }

  Result start_listing(TraceAction action) {
    TraceUtilityRequest request{.action = action, .printer = panel_.PRNTRSNM, .spooler = panel_.SPOOLRSN};
    return SendAPI(request);
  }

  ScreenHeader& header_;
  TracePanel& panel_;
  TraceScreenState& state_;
  std::string_view own_name_;
};

}  // namespace

Result STUScreenInterface(ScreenData* input, const char* own_name, ScreenOutput* output) {
  if (input->header.SDBFUNC != ScreenFunction::input) return rc::ok;
  TraceScreen& screen = keep_until_answered<TraceScreen>(*input);
  const Result result = TraceDialogue(screen, name_at(own_name)).serve();
  screen.header.SDBCROW = 0;
  *output = screen.output(result);
  return result;
}

}  // namespace qel::logging
