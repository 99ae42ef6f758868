// The group utilities on a real node, with the test standing in for the operator's session: what the
// terminals do not show.
#include "distribution/groups/utilities/group_utility.h"
#include "distribution/groups/utilities/table_utility.h"
#include "qel/groups.h"
#include "tests/node/screen_user.h"

namespace qel::groups {
namespace {

class Groups : public test::NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    test::ScreenUser<TablePanel> table(self, "QELDTMU0.QELNODE", screen::view::QELDTV01);
    table.panel.RECORDS = 10;
    ASSERT_EQ(table.send("%CREATE"), rc::group_table_created);
  }

  test::ScreenUser<GroupPanel> utility() const {
    test::ScreenUser<GroupPanel> user(self, "QELDGMU0.QELNODE", screen::view::QELDGV01);
    user.header.SDBPTBL = screen::panel::QELDGS01;
    return user;
  }

  // Sends the command with the cursor on `field`, `row` lines below the top of its list.
  static Result at(test::ScreenUser<GroupPanel>& user, std::string_view command, std::string_view field,
                   std::uint16_t row) {
    user.header.SDBCFLD = field;
    user.header.SDBCROW = row;
    const Result shown = user.send(command);
    user.header.SDBPTBL = user.answered.SDBPTBL;
    return shown;
  }
};

TEST_F(Groups, TheTableUtilityTellsUnknownCommandsAndSendsBlankNodesAsThisNode) {
  test::ScreenUser<TablePanel> table(self, "QELDTMU0.QELNODE", screen::view::QELDTV01);
  EXPECT_EQ(table.send("%BOGUS"), rc::not_served);
  EXPECT_EQ(table.send(""), rc::ok);
  EXPECT_EQ(table.send("%ERASE"), rc::group_table_erased);
  EXPECT_EQ(table.panel.NODE, "QELNODE");
  EXPECT_TRUE(table.panel.flags.has(PanelFlag::tell_of_leaving));
}

// The line under the cursor is counted from the top of the list, which the operator may have scrolled.
TEST_F(Groups, MarksAndTypesFollowTheCursorIntoAScrolledList) {
  test::ScreenUser<GroupPanel> user = utility();
  user.panel.GROUP = "CREW";
  user.panel.ROWNAME[20] = "R1.NODEA";
  user.panel.ROWNAME.scroll.first_line = 15;
  user.panel.ROWMARK.scroll.first_line = 15;
  user.panel.ROWTYPE.scroll.first_line = 15;
  EXPECT_EQ(at(user, "%MARK", GroupPanel::field::ROWMARK, 5), rc::ok);
  EXPECT_EQ(user.panel.ROWMARK[20], ">");
  EXPECT_EQ(at(user, "%TYPE", GroupPanel::field::ROWTYPE, 5), rc::ok);
  EXPECT_EQ(user.panel.ROWTYPE[20], "GROUP");
  EXPECT_EQ(at(user, "%TYPE", GroupPanel::field::ROWTYPE, 5), rc::ok);
  EXPECT_EQ(user.panel.ROWTYPE[20], "RESOURCE");
  EXPECT_EQ(at(user, "%MARK", GroupPanel::field::ROWNAME, 5), rc::ok);
  EXPECT_EQ(user.panel.ROWMARK[20], "") << "marked again, unmarked";

  EXPECT_EQ(at(user, "%MARK", GroupPanel::field::ROWNAME, 4), rc::cursor_not_on_a_line) << "an empty line";
  EXPECT_EQ(at(user, "%MARK", GroupPanel::field::GROUP, 0), rc::cursor_not_on_a_line);
  EXPECT_EQ(at(user, "%MARK", GroupPanel::field::ROWNAME, 60), rc::cursor_not_on_a_line) << "past line 64";
  EXPECT_EQ(at(user, "%A_MEMBE", GroupPanel::field::ROWNAME, 5), rc::no_member_marked);
  EXPECT_EQ(at(user, "%E_MEMBE", GroupPanel::field::ROWNAME, 5), rc::no_member_marked);
  EXPECT_EQ(user.answered.SDBPTBL, screen::panel::QELDGS01) << "no question without a marked line";
}

// A request that fails as a whole leaves the lines that it did not act on marked and without a result; a
// question answered No, or with Esc, sends nothing.
TEST_F(Groups, WhatWasNotDoneStaysMarked) {
  test::ScreenUser<GroupPanel> user = utility();
  user.panel.GROUP = "NONE";
  user.panel.ROWNAME[0] = "R1.NODEA";
  user.panel.ROWNAME[1] = "BAD NAME";
  ASSERT_EQ(at(user, "%MARK", GroupPanel::field::ROWNAME, 0), rc::ok);
  ASSERT_EQ(at(user, "%MARK", GroupPanel::field::ROWNAME, 1), rc::ok);
  EXPECT_EQ(at(user, "%A_MEMBE", GroupPanel::field::ROWNAME, 0), rc::no_such_group);
  EXPECT_EQ(user.panel.ROWMARK[0], ">");
  EXPECT_TRUE(user.panel.ROWRSLT[0].blank());

  user.panel.GROUP = "CREW";
  EXPECT_EQ(at(user, "%A_GROUP", GroupPanel::field::ROWNAME, 0), rc::group_request_done);
  EXPECT_EQ(user.panel.ROWRSLT[0], "VOM0000");
  EXPECT_EQ(user.panel.ROWRSLT[1], "VOM1344");
  EXPECT_EQ(user.panel.ROWMARK[1], "");
  for (const std::string_view leaving : {"%CANCEL", "%OK"}) {
    ASSERT_EQ(at(user, "%MARK", GroupPanel::field::ROWNAME, 0), rc::ok);
    ASSERT_EQ(at(user, "%E_MEMBE", GroupPanel::field::ROWNAME, 0), rc::ok);
    ASSERT_EQ(user.answered.SDBPTBL, screen::panel::QELDGYNO);
    EXPECT_FALSE(user.panel.flags.has(PanelFlag::enter_stays_in_session)) << "Enter answers the question";
    EXPECT_EQ(user.panel.ANSWER, 2) << "No, unless the operator chooses Yes";
    EXPECT_EQ(at(user, leaving, GroupPanel::field::ANSWER, 0), rc::ok);
    EXPECT_EQ(user.answered.SDBPTBL, screen::panel::QELDGS01);
    EXPECT_EQ(user.panel.ROWMARK[0], ">") << leaving;
    ASSERT_EQ(at(user, "%MARK", GroupPanel::field::ROWNAME, 0), rc::ok);
  }
  EXPECT_EQ(at(user, "%L_MEMBE", GroupPanel::field::ROWNAME, 0), rc::group_request_done);
  EXPECT_EQ(user.panel.ROWNAME[0], "R1.NODEA");
  EXPECT_TRUE(user.panel.ROWNAME[1].blank());
  // An answer to a question that was not asked erases nothing.
  user.panel.ANSWER = 1;
  ASSERT_EQ(at(user, "%MARK", GroupPanel::field::ROWNAME, 0), rc::ok);
  user.header.SDBPTBL = screen::panel::QELDGYNO;
  EXPECT_EQ(at(user, "%OK", GroupPanel::field::ANSWER, 0), rc::ok);
  EXPECT_EQ(at(user, "%L_MEMBE", GroupPanel::field::ROWNAME, 0), rc::group_request_done);
  EXPECT_EQ(user.panel.ROWNAME[0], "R1.NODEA");
}

}  // namespace
}  // namespace qel::groups
