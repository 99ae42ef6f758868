// QELSUUB0, the operator utility for the two disk copies of a queue.
#include "qel/panel_server.h"
#include "qel/queues/insert.h"
#include "qel/queues/msg.h"
#include "queues/command_screen/command_screen.h"
#include "queues/qelsuub0/qelsuub0_screens.h"
#include "queues/service/serving.h"

namespace qel::queues {
namespace {

constexpr std::string_view view_name = screen::view::QELSUV15;

enum class ShownState : std::uint16_t { absent = 0, current = 1, marked = 2 };

using Panel = screen::QELSUD15;

struct Action {
  CopyFunction function;
  std::uint16_t done_message;
};

constexpr CommandWord<Action> commands[] = {
    {"%COPYPAR", {CopyFunction::renew_alternate, msg::copied_to_alternate}},
    {"%COPYAPR", {CopyFunction::renew_primary, msg::copied_to_primary}},
    {"%COPYPA", {CopyFunction::copy_to_alternate, msg::copied_to_alternate}},
    {"%COPYAP", {CopyFunction::copy_to_primary, msg::copied_to_primary}},
    {"%RESETP", {CopyFunction::clear_primary_mark, msg::primary_mark_cleared}},
    {"%RESETA", {CopyFunction::clear_alternate_mark, msg::alternate_mark_cleared}},
    {"%DISP", {CopyFunction::display, 0}},
};

ShownState shown(CopyState state) {
  if (state == CopyState::absent) return ShownState::absent;
  return state == CopyState::marked ? ShownState::marked : ShownState::current;
}

std::vector<LogInsert> inserts_for(const Call& call, const OnlineMaintenanceRequest& answer,
                                   const Panel& panel) {
  switch (call.result) {
    case rc::queue_in_use:
      return {panel.RESNAME.str()};
    case rc::no_buffer:
      return {insert::copies_utility};
    case rc::write_error:
    case rc::read_error:
    case rc::open_error:
      return {four_digits(call.reason), answer.failed.str()};
    case rc::primary_copy_failed:
    case rc::alternate_copy_failed:
    case rc::definition_file_failed:
      return {four_digits(call.reason)};
    default:
      return {};
  }
}

MessageLine run_command(const ScreenHeader& header, const char* own_name, Panel& panel) {
  if (header.SDBFUNC != ScreenFunction::input || header.SDBVIEW != view_name) {
    return {rc::wrong_view, {header.SDBVIEW.str(), insert::copies_utility}};
  }
  if (header.SDBCMD.blank()) return {};
  if (!is_queue_name(panel.RESNAME)) return {rc::bad_queue_name};
  const std::optional<Action> action = command_of(header.SDBCMD, commands);
  if (!action) return {rc::function_not_valid, {header.SDBCMD.str(), insert::copies_utility}};

  Call call(own_name, panel.RESNAME.view());
  OnlineMaintenanceRequest request{action->function};
  const Result result = QEL_TQ_ONL_MAINT(&call, &request);
  if (result != rc::ok && result != rc::copy_not_marked) return {result, inserts_for(call, request, panel)};
  panel.PRIMARY = shown(request.primary);
  panel.ALTERNAT = shown(request.alternate);
  return {result == rc::ok ? action->done_message : result};
}

Result serve_input(ScreenData* input, const char* own_name, ScreenOutput* output) {
  auto& answer = keep_until_answered<ScreenAnswer>();
  Panel panel;
  copy_bytes(writable_bytes_of(panel), input->panel());
  const MessageLine message = run_command(input->header, own_name, panel);
  *output = answer.make(input->header, panel, message);
  return message.number;
}

}  // namespace
}  // namespace qel::queues

int main() { return qel::UTIL_RUN(qel::queues::serve_input); }
