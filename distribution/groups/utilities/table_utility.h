// QELDTMU0, the group table utility: an operator creates or erases the group table of a node. The order goes
// to the group table resource QELDTMR0, which has the node's queue set-up resource carry it out.
#pragma once

#include "distribution/groups/utilities/groups_screens.h"
#include "qel/panel_server.h"

namespace qel::groups {

using TablePanel = screen::QELDTDAT;

class TableUtility : public PanelServer {
 public:
  TableUtility()
      : PanelServer(UtilityProfile{.name = "QELDTMU0.QELNODE", .first_field = TablePanel::field::NODE},
                    usual_idle_time) {}

 private:
  void serve_screen(Message input) override;
};

}  // namespace qel::groups
