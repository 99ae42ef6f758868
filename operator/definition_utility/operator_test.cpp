// The definition utilities as an operator uses them, at a terminal.
#include "operator/definition_utility/notices.h"
#include "tests/session/session.h"

namespace qel::definitions {
namespace {

using DefinitionsAtATerminal = test::NodeTest;

TEST_F(DefinitionsAtATerminal, AKeySetIsAddedFromTheActionBarAndExported) {
  test::Session session;
  ASSERT_TRUE(session.go_to("QELOIVK0", "Key set . ."));
  session.type("mine\t\t%help\tHelp\tExplains the panel");
  session.press({"Enter"});
  ASSERT_TRUE(session.cursor_on("1. Inquire"));
  session.press({"Down", "Enter"});
  ASSERT_TRUE(session.shows_message(rc::item_added));

  for (const Result outcome : {rc::item_added, msg::export_exists}) {
    session.command("%FILEOPS");
    ASSERT_TRUE(session.shows("Export it"));
    session.press({"2", "Enter"});
    ASSERT_TRUE(session.no_longer_shows("Export it"));
    ASSERT_TRUE(session.shows_message(outcome));
    EXPECT_EQ(file_size(node.data() / "mine.kys"), 928U);
  }

  session.press({"F5", "F2"});
  ASSERT_TRUE(session.shows("Choose a definition"));
  session.press({"Enter"});
  EXPECT_TRUE(session.shows_message(rc::item_read));
  session.command("%STABUT");
  EXPECT_TRUE(session.shows("Library path"));
}

TEST_F(DefinitionsAtATerminal, ANewViewIsConfirmedAndAppearsInTheDirectory) {
  test::Session session;
  ASSERT_TRUE(session.go_to("QELOIVV0", "Page 1 of 2"));
  session.type("plant\t\tAaa, our plant\t \t\tqeloivm2");
  session.press({"Enter"});
  ASSERT_TRUE(session.shows("Page 2 of 2"));
  session.press({"Enter"});
  ASSERT_TRUE(session.cursor_on("1. Inquire"));
  session.press({"2", "Enter"});
  ASSERT_TRUE(session.shows("There is no panel table"));
  session.press({"Enter"});
  ASSERT_TRUE(session.shows_message(rc::item_added));

  session.command("%VIEW");
  ASSERT_TRUE(session.shows("list all views"));
  session.press({"Enter"});
  ASSERT_TRUE(session.shows("Move to a view"));
  ASSERT_TRUE(session.cursor_on("Aaa, our plant"));
  session.press({"Escape"});
  EXPECT_TRUE(session.shows("list all views"));
}

}  // namespace
}  // namespace qel::definitions
