#include "distribution/groups/utilities/table_utility.h"

#include "qel/core.h"
#include "qel/groups.h"

namespace qel::groups {
namespace {

constexpr CommandWord<TableFunction> commands[] = {{"%CREATE", TableFunction::create},
                                                   {"%ERASE", TableFunction::erase}};

// Sends the order and waits for the reply, whose first word is the result.
Result give_order(std::string_view caller, const GroupTableOrder& order) {
  // The order travels in a block of 16 bytes, its last four zero.
  struct {
    GroupTableOrder order;
    Bytes<4> reserved_12;
  } sent{.order = order};
  U16 reply[5]{};
  Call block(caller, "QELDTMR0.QELNODE", forever);
  SendReceiveBlock exchange{sizeof sent, &sent, sizeof reply, reply};
  if (const Result failure = QEL_SNDREC(&block, &exchange)) return failure;
  return reply[0];
}

}  // namespace

void TableUtility::serve_screen(Message input) {
  ScreenData& data = *screen_data(*input);
  // The operator left the view, or the session failed: nobody waits for an answer.
  if (data.header.SDBFUNC != ScreenFunction::input) return forget_session_of(*input);
  note_session_of(*input);
  Screen<TablePanel> screen(data);
  TablePanel& panel = screen.panel;
  Result shown = rc::ok;
  if (const std::optional<TableFunction> function = command_of(screen.header.SDBCMD, commands)) {
    if (panel.NODE.blank()) panel.NODE = this_node_alias;
    const Result result =
        give_order(name(), {.node = panel.NODE, .records = panel.RECORDS, .function = *function});
    shown = result != rc::ok                     ? result
            : *function == TableFunction::create ? rc::group_table_created
                                                 : rc::group_table_erased;
  } else if (!screen.header.SDBCMD.blank()) {
    shown = rc::not_served;
  }
  screen.header.SDBMSGF = "";
  put_cursor_first(screen.header);
  set_answer_flags(panel.flags);
  show(*input, screen.output(shown));
}

}  // namespace qel::groups
