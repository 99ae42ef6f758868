// QELDGMU0, the group utility: an operator lists the groups of a node's group table, lists a group's
// members, and marks lines to add or erase a group or some of its members. Every change goes to the node's
// group maintenance resource QELDGMR0, which answers each member line with its own result.
#pragma once

#include <map>
#include <string>

#include "distribution/groups/utilities/groups_screens.h"
#include "qel/panel_server.h"

namespace qel::groups {

using GroupPanel = screen::QELDGDAT;

// An erase that waits for its session's answer, and where the cursor was when it was asked for.
struct Question {
  HeldCommand command;
  Text<8> field;
  std::uint16_t row = 0;
};

class GroupUtility : public PanelServer {
 public:
  GroupUtility()
      : PanelServer(UtilityProfile{.name = "QELDGMU0.QELNODE", .first_field = GroupPanel::field::GROUP},
                    usual_idle_time) {}

 private:
  void serve_screen(Message input) override;
  void on_session_forgotten(const std::string& sender) override { held_.erase(sender); }
  // It ends when idle only while no operator session uses it.
  bool on_idle() override { return !has_sessions(); }

  std::map<std::string, Question> held_;
};

}  // namespace qel::groups
