#include "logging/qelbluu0/browse_screen.h"

#include "runtime/common/print_prompt_screens.h"

namespace qel::logging {
namespace {

constexpr Timeout answer_wait = 180'000;

struct Command {
  std::string_view word;
  LogFunction function;
  bool prompts = false;
};

constexpr Command commands[] = {
    {"%NEXTREC", LogFunction::next},
    {"%PREVREC", LogFunction::previous},
    {"%TOP", LogFunction::top},
    {"%BOTTOM", LogFunction::bottom},
    {browse_view, LogFunction::bottom},
    {"%PRINT", LogFunction::print_log, true},
    {"%SPOOL", LogFunction::spool_log, true},
    {"%PRTMSG", LogFunction::print_catalogue, true},
    {"%SPLMSG", LogFunction::spool_catalogue, true},
};

// Either way between a panel and a record.
template <class To, class From>
void copy_shown_fields(To& to, const From& from) {
  to.identifier = from.identifier;
  to.log_class = from.log_class;
  to.date = from.date;
  to.time = from.time;
  to.top_node = from.top_node;
  to.operation = from.operation.raw();
  to.resource = from.resource;
  to.origin = from.origin;
  to.destination = from.destination;
  to.number = from.number;
  to.text = from.text.raw();
}

Result send(const Resource& utility, BrowseScreen& screen, LogFunction function) {
  BrowsePanel& panel = screen.panel;
  LogUtilityRequest request{screen.carried.position, function, panel.node, panel.printer, panel.spooler};
  copy_shown_fields(request.record, panel);
  request.record.node = panel.record_node;
  Call block = utility.call(make_name(LogUtilityRequest::server, panel.node.view()).view(), answer_wait);
  const Result result = QEL_LOG_UTIL(&block, &request);
  screen.carried.position = request.position;
  copy_shown_fields(panel, request.record);
  panel.record_node = request.record.node;
  return result;
}

void show_prompt(BrowseScreen& screen, bool shown) {
  if (shown && screen.header.SDBPTBL != screen::panel::VNOIPC02)
    screen.carried.panel_table = screen.header.SDBPTBL;
  screen.header.SDBPTBL = shown ? screen::panel::VNOIPC02 : screen.carried.panel_table.view();
  screen.panel.flags.set(PanelFlag::enter_stays_in_session, !shown);
}

}  // namespace

Result browse(const Resource& utility, BrowseScreen& screen) {
  const NodeSegment& node = *locate_segment<NodeSegment>();
  BrowsePanel& panel = screen.panel;
  if (panel.flags.has(PanelFlag::first_input)) {
    panel.printer = node.default_printer.view();
    panel.spooler = node.default_spooler.view();
    panel.node = node.name.view();
    screen.carried = {.node = panel.node};
  }
  if (panel.node.blank()) panel.node = node.name.view();
  if (panel.node != screen.carried.node) {
    screen.carried.node = panel.node;
    screen.carried.position = 0;
    return send(utility, screen, LogFunction::bottom);
  }

  if (const PromptReply reply = reply_to_print_prompt(screen.header); reply != PromptReply::none) {
    show_prompt(screen, false);
    return reply == PromptReply::confirmed ? send(utility, screen, screen.carried.prompted_function) : rc::ok;
  }
  for (const Command& command : commands) {
    if (screen.header.SDBCMD != command.word) continue;
    if (!command.prompts) return send(utility, screen, command.function);
    screen.carried.prompted_function = command.function;
    show_prompt(screen, true);
  }
  return rc::ok;
}

}  // namespace qel::logging
