// The alert-definition view as operators use it, at real terminals.
#include "alerts/tables/messages.h"
#include "alerts/testing/scenario.h"
#include "qel/queues.h"
#include "tests/session/session.h"

namespace qel::alerts {
namespace {

using qel::test::Session;

constexpr std::string_view first_page = "Groups 9 and 10", second_page = "Probable causes",
                           third_page = "Detailed data";

// Types a definition across the three pages, from the first, and comes back to it.
void enter_definition(Session& session, std::string_view group_1_and_2, std::string_view identifier) {
  ASSERT_TRUE(session.fill_in("Alert number", "4711"));
  ASSERT_TRUE(session.fill_in("Groups 1 and 2", group_1_and_2));
  for (const std::string_view label :
       {"Groups 3 and 4", "Groups 5 and 6", "Groups 7 and 8", "Groups 9 and 10"})
    ASSERT_TRUE(session.fill_in(label, "0000000000"));
  ASSERT_TRUE(session.fill_in("Identifier", identifier));
  ASSERT_TRUE(session.fill_in("Text key 1", "PUMP"));
  session.press({"Enter"});
  ASSERT_TRUE(session.fill_in("Alert type", "11"));
  ASSERT_TRUE(session.fill_in("Description code", "3412"));
  ASSERT_TRUE(session.fill_in("Probable causes", "7856"));
  session.press({"Enter"});
  ASSERT_TRUE(session.fill_in("No cause, actions", "1111"));
  ASSERT_TRUE(session.fill_in("Alert text from entry", "3"));
  // Back on the first page the actions are offered; Esc closes them.
  session.press({"Enter"});
  ASSERT_TRUE(session.shows("1. Read the record of this key"));
  session.press({"Escape"});
  ASSERT_TRUE(session.no_longer_shows("1. Read the record of this key"));
  ASSERT_TRUE(session.shows(first_page));
}

class DefinitionView : public qel::test::NodeTest {
 protected:
  void prepare() override { node.define("[[session]]\nname = \"GATE\"\n"); }
};

TEST_F(DefinitionView, ADefinitionIsEnteredAcrossThreePagesCheckedAndShownBack) {
  Session session;
  ASSERT_TRUE(session.go_to("QELNMV01", first_page));
  ASSERT_TRUE(session.shows("QELNMDT0.NODEA"));
  enter_definition(session, "0000000042", "EXACT");
  // Enter on the third page has brought the cursor back to the table.
  ASSERT_TRUE(session.cursor_on("Table"));
  session.command("%ADD");
  ASSERT_TRUE(session.shows_message(rc::item_added));
  session.command("%DISPLAY");
  ASSERT_TRUE(session.shows_message(rc::item_read));
  // What was shown is written back as it stands, the alert text entry without a second digit.
  session.command("%CHANGE");
  ASSERT_TRUE(session.shows_message(rc::item_changed));
  session.press({"Enter", "Enter"});
  ASSERT_TRUE(session.shows(third_page));
  EXPECT_TRUE(session.shows("Alert text from entry . . .  3 "));

  // A type that no alert has is refused on its own page.
  session.press({"Escape"});
  ASSERT_TRUE(session.fill_in("Alert type", "05"));
  session.press({"Escape"});
  ASSERT_TRUE(session.shows(first_page));
  session.command("%ADD");
  ASSERT_TRUE(session.shows("The alert type of alert"));
  ASSERT_TRUE(session.shows(second_page));
  EXPECT_TRUE(session.cursor_on("Alert type"));

  // A command on another page than the first is not taken; Esc on the first page goes nowhere.
  session.command("%DISPLAY");
  ASSERT_TRUE(session.no_longer_shows("The alert type of alert"));
  EXPECT_TRUE(session.shows(second_page));
  EXPECT_EQ(session.screen().find("was read"), std::string::npos);
  session.press({"Escape"});
  ASSERT_TRUE(session.shows(first_page));
  session.press({"Escape"});
  ASSERT_TRUE(session.shows_message(rc::no_previous_page));

  // A key that means nothing here shows the panel again, which then takes the next command.
  session.press({"F7"});
  session.command("%DISPLAY");
  ASSERT_TRUE(session.shows_message(rc::item_read));
  session.command("%CLEAR");
  ASSERT_TRUE(session.shows_message(msg::panel_cleared));
  EXPECT_EQ(session.screen().find("QELNMDT0.NODEA"), std::string::npos);
}

TEST_F(DefinitionView, EachOperatorTurnsHisOwnPagesAndLeavingLetsGoOfTheHold) {
  Session a;
  ASSERT_TRUE(a.go_to("QELNMV01", first_page));
  enter_definition(a, "0000000000", "ANY");
  a.command("%ADD");
  ASSERT_TRUE(a.shows_message(rc::item_added));
  a.press({"Escape"});
  ASSERT_TRUE(a.shows_message(rc::no_previous_page));
  ASSERT_TRUE(a.fill_in("Groups 1 and 2", "0000000042"));
  ASSERT_TRUE(a.fill_in("Identifier", "EXACT"));
  a.command("%ADD");
  ASSERT_TRUE(a.shows_message(rc::item_added));

  // B reads the first record on the first page while A is on the second.
  Session b("GATE");
  ASSERT_TRUE(b.go_to("QELNMV01", first_page));
  a.press({"Enter"});
  ASSERT_TRUE(a.shows(second_page));
  b.command("%GETNEXT");
  ASSERT_TRUE(b.shows_message(rc::item_read));
  EXPECT_TRUE(b.shows("ANY"));
  b.press({"Enter"});
  ASSERT_TRUE(b.shows(second_page));
  a.press({"Enter"});
  ASSERT_TRUE(a.shows(third_page));
  b.press({"Escape"});
  ASSERT_TRUE(b.shows(first_page));
  EXPECT_TRUE(a.shows(third_page));

  // A holds the second record and leaves from the third page; B can then read it.
  a.press({"Enter"});
  ASSERT_TRUE(a.shows("1. Read the record of this key"));
  a.press({"Escape"});
  ASSERT_TRUE(a.no_longer_shows("1. Read the record of this key"));
  a.command("%DISPLAY");
  ASSERT_TRUE(a.shows_message(rc::item_read));
  ASSERT_TRUE(b.fill_in("Groups 1 and 2", "0000000042"));
  ASSERT_TRUE(b.fill_in("Identifier", "EXACT"));
  b.command("%DISPLAY");
  ASSERT_TRUE(b.shows_message(rc::element_held));
  a.press({"Enter", "Enter"});
  ASSERT_TRUE(a.shows(third_page));
  a.press({"F3"});
  ASSERT_TRUE(a.no_longer_shows(third_page));
  b.command("%DISPLAY");
  EXPECT_TRUE(b.shows_message(rc::item_read));
}

// The whole road: a filter and a definition typed at the terminal turn a log entry into its alert.
class ThroughTheTables : public test::AlertsTest {};

TEST_F(ThroughTheTables, AnEntryBecomesTheAlertThatTheOperatorDefined) {
  product_.start();
  // The marker, by which the test knows that nothing more comes, is not the operator's.
  OpenQueue filters(self.name(), "QELNMFT0.QELNODE"), definitions(self.name(), "QELNMDT0.QELNODE");
  ASSERT_EQ(filters.add(bytes_of(test::filter(test::marker_number, "A0"))), rc::ok);
  ASSERT_EQ(definitions.add(bytes_of(test::definition(test::marker_number, "PUMP", 42, 0x3412))), rc::ok);
  Session session;
  ASSERT_TRUE(session.go_to("QELNMV00", "Number . ."));
  ASSERT_TRUE(session.fill_in("Alert number", "4711"));
  ASSERT_TRUE(session.fill_in("Text 1", "A"));
  ASSERT_TRUE(session.fill_in("Text 2", "0"));
  session.command("%ADD");
  ASSERT_TRUE(session.shows_message(rc::item_added));

  ASSERT_TRUE(session.go_to("QELNMV01", first_page));
  enter_definition(session, "0000000042", "EXACT");
  session.command("%ADD");
  ASSERT_TRUE(session.shows_message(rc::item_added));

  log_entry(test::alert_number, {std::string("PUMP"), std::string("42")});
  ASSERT_TRUE(arrived(1)) << diagnosis();
  const std::vector<unsigned char> vector = product_.vectors().front().bytes;
  const std::vector<test::Subvector> parts = test::subvectors_of(vector);
  EXPECT_EQ(test::keys_of(parts), test::main_road_keys);
  const test::Subvector& generic = *test::find(parts, 0x92);
  EXPECT_EQ(vector[generic.offset + 4], 0x11);
  EXPECT_EQ(vector[generic.offset + 5], 0x12);
  EXPECT_EQ(vector[generic.offset + 6], 0x34);
  const test::Subvector& probable = *test::find(parts, 0x93);
  EXPECT_EQ(vector[probable.offset + 2], 0x56);
  EXPECT_EQ(vector[probable.offset + 3], 0x78);
}

}  // namespace
}  // namespace qel::alerts
