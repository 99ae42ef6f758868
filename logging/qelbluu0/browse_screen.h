// The view QELBLV01, which shows one record of a node's log at a time. All its state is in the screen.
#pragma once

#include "logging/qelbluu0/qelbluu0_screens.h"
#include "qel/log_utilities.h"
#include "qel/panel_server.h"

namespace qel::logging {

inline constexpr std::string_view browse_view = screen::view::QELBLV01;

struct BrowsePanel {
  Text<7> identifier = "";
  char log_class = ' ';
  Text<8> date = "";
  Text<8> time = "";
  NodeName top_node = "";
  NodeName record_node = "";
  Text<25> operation = "";
  RESNAME resource = "";
  RESNAME origin = "";
  RESNAME destination = "";
  Text<5> number = "";
  Text<73> text = "";
  NodeName node = "";  // whose log is browsed
  RESNAME spooler = "";
  RESNAME printer = "";
  Flags<PanelFlag> flags;
  Bytes<2> reserved_238;
};
QEL_ASSERT_SIZE(BrowsePanel, 240);
QEL_PANEL_FIELD(BrowsePanel, identifier, QELBLD01, MSGID);
QEL_PANEL_FIELD(BrowsePanel, date, QELBLD01, LOGDATE);
QEL_PANEL_FIELD(BrowsePanel, time, QELBLD01, LOGTIME);
QEL_PANEL_FIELD(BrowsePanel, top_node, QELBLD01, TOPNODE);
QEL_PANEL_FIELD(BrowsePanel, record_node, QELBLD01, LOGNODE);
QEL_PANEL_FIELD(BrowsePanel, operation, QELBLD01, OPERATN);
QEL_PANEL_FIELD(BrowsePanel, resource, QELBLD01, RESOURCE);
QEL_PANEL_FIELD(BrowsePanel, origin, QELBLD01, ORIGIN);
QEL_PANEL_FIELD(BrowsePanel, destination, QELBLD01, DESTIN);
QEL_PANEL_FIELD(BrowsePanel, number, QELBLD01, NUMBER);
QEL_PANEL_FIELD(BrowsePanel, text, QELBLD01, MSGTEXT);
QEL_PANEL_FIELD(BrowsePanel, node, QELBLD01, NODENAME);
QEL_PANEL_FIELD(BrowsePanel, spooler, QELBLD01, SPOOLRSN);
QEL_PANEL_FIELD(BrowsePanel, printer, QELBLD01, PRNTRSNM);
QEL_PANEL_FIELD(BrowsePanel, flags, QELBLD01, flags);
QEL_ASSERT_OFFSET(BrowsePanel, node, 194);

struct BrowseState {
  Field<LogFunction> prompted_function;
  U32 position;
  NodeName node;        // to which the position belongs
  Text<8> panel_table;  // to return to from the print prompt
};
QEL_ASSERT_SIZE(BrowseState, 22);

using BrowseScreen = Screen<BrowsePanel, BrowseState>;

// Carries out one input in the name of `utility`, and returns the message to show.
Result browse(const Resource& utility, BrowseScreen& screen);

}  // namespace qel::logging
