// The library utilities and the library controller on a real node, with the test standing in for the
// operator's session.
#include <fstream>

#include "distribution/library/utility.h"
#include "qel/distribution/msg.h"
#include "tests/node/screen_user.h"

namespace qel::distribution {
namespace {

using enum PanelFlag;

class Utility : public test::ScreenUser<LibraryPanel> {
 public:
  Utility(const Resource& session, std::string_view utility, std::string_view view)
      : ScreenUser(session, utility, view) {
    // A new panel, as the session makes it: its texts and control bytes are blanks.
    std::memset(static_cast<void*>(&panel), ' ', sizeof panel);
    header.SDBPTBL = screen::panel::QELLMS70;
  }

  // Sends a command with the panel that the last answer showed.
  Result command(std::string_view word, std::int16_t key = screen_key::enter) {
    const Result shown = send(word, key);
    header.SDBPTBL = answered.SDBPTBL;
    return shown;
  }
};

class Library : public test::NodeTest {
 protected:
  Utility table(std::string_view view = screen::view::QELLMVU4) const {
    return Utility(self, "QELLMRU1.QELNODE", view);
  }

  static void put(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }

  // The member MEMB of this node, held by this node's server in `file`.
  static void name_member(Utility& utility, std::string_view file) {
    utility.panel.NODE = "QELNODE";
    utility.panel.MEMBER = "MEMB";
    utility.panel.SERVER = "QELDSRDS.NODEA";
    utility.panel.FILE = FileField(file).raw();
  }

  // The next alert that came to the test, as its text.
  std::string alert_text() const {
    const Message alert = self.take(test::patience).message;
    if (!alert || alert->MSGTYPE != MessageType::alert) return "none";
    return std::string(as_text(alert->data()));
  }
};

// A first input carries blank control bytes, which the table utility answers at once; then Enter and Esc
// turn its three pages.
TEST_F(Library, TheTableUtilityTurnsItsPages) {
  Utility utility = table();
  // The session's first input keeps Enter in the session; the utility wants it, and to hear of leaving.
  utility.panel.flags = enter_stays_in_session;
  EXPECT_EQ(utility.enter(), 0);
  EXPECT_FALSE(utility.panel.flags.has(enter_stays_in_session));
  EXPECT_TRUE(utility.panel.flags.has(tell_of_leaving));

  EXPECT_EQ(utility.command(""), 0);
  EXPECT_EQ(utility.answered.SDBPTBL, screen::panel::QELLMS71);
  EXPECT_EQ(utility.command(""), 0);
  EXPECT_EQ(utility.answered.SDBPTBL, screen::panel::QELLMS72);
  EXPECT_EQ(utility.command(""), 0);
  EXPECT_EQ(utility.answered.SDBPTBL, screen::panel::QELLMS70);
  EXPECT_TRUE(utility.panel.flags.has(display_only));
  // The session sends a display-only panel at once, with the key that the operator pressed last.
  EXPECT_EQ(utility.command(""), 0);
  EXPECT_EQ(utility.answered.SDBPTBL, screen::panel::QELLMS70) << "shown, not turned again";
  EXPECT_FALSE(utility.panel.flags.has(display_only));
  EXPECT_TRUE(utility.panel.flags.has(stack_once));

  EXPECT_EQ(utility.command("", screen_key::escape), rc::no_previous_page);
  EXPECT_EQ(utility.answered.SDBMSGF[0], '\0') << "the session's own message file";
  EXPECT_EQ(utility.answered.SDBPTBL, screen::panel::QELLMS70);
  EXPECT_EQ(utility.command("%MOVUPDT"), msg::unknown_function);
  EXPECT_EQ(utility.answered.SDBMSGF, "CLM");
  EXPECT_EQ(utility.command("", screen_key::f1), msg::unknown_function) << "no command and no page";
}

// Records are registered through the controller, read by their key with QELNODE or the node's own name,
// paged through and erased.
TEST_F(Library, TheTableIsKeptThroughTheController) {
  Utility utility = table();
  utility.enter();
  name_member(utility, "C:\\DATA\\IN.BIN");
  ASSERT_EQ(utility.command("%TABADDC"), msg::done);
  EXPECT_EQ(utility.panel.NODE, "NODEA") << "QELNODE is sent as the node's name";

  utility.panel.KIND = "C";
  ASSERT_EQ(utility.command("%dspmain"), msg::record_shown);
  EXPECT_EQ(utility.panel.LEVEL1, "0001");
  EXPECT_EQ(utility.panel.LEVEL2.view().size(), 8u) << "the date";
  EXPECT_EQ(utility.panel.LEVEL3.view().size(), 8u) << "the time";
  EXPECT_EQ(utility.panel.FILE, "C:\\DATA\\IN.BIN");
  EXPECT_EQ(utility.panel.SERVER, "QELDSRDS.NODEA");
  ASSERT_EQ(utility.command("%TABADDC"), msg::done);
  ASSERT_EQ(utility.command("%DSPMAIN"), msg::record_shown);
  EXPECT_EQ(utility.panel.LEVEL1, "0002") << "a second registration";

  utility.panel.NODE = "QELNODE";
  EXPECT_EQ(utility.command("%DSPMAIN"), msg::record_shown) << "QELNODE finds the node's own";
  utility.panel.MEMBER = "OTHER";
  EXPECT_EQ(utility.command("%DSPMAIN"), msg::no_such_record);
  EXPECT_EQ(utility.panel.MEMBER, "OTHER") << "a failed read leaves the panel as it was";

  utility.panel.MEMBER = "MEMB";
  utility.panel.NODE = "QELNODE";
  ASSERT_EQ(utility.command("%TABADDD"), msg::done);
  utility.panel.KIND = "C";
  EXPECT_EQ(utility.command("%MGETNXT"), msg::record_shown);
  EXPECT_EQ(utility.panel.KIND, "D");
  EXPECT_TRUE(utility.panel.LEVEL1.blank()) << "a new definition has no levels";
  EXPECT_EQ(utility.command("%MGETNXT"), msg::end_of_table);
  EXPECT_EQ(utility.panel.KIND, "C") << "round to the first record";

  EXPECT_EQ(utility.command("%ERASE"), msg::done);
  EXPECT_EQ(utility.command("%ERASE"), msg::no_such_record);
  Utility definitions = table(screen::view::QELLMVU5);
  definitions.enter();
  definitions.panel = utility.panel;
  EXPECT_EQ(definitions.command("%ERASE"), msg::done);
  EXPECT_EQ(definitions.command("%MGETNXT"), msg::no_such_record) << "the table is empty";
}

TEST_F(Library, LongNamesAreKeptAndVerified) {
  Utility names = table(screen::view::QELLMVU6);
  names.enter();
  names.panel.NODE = "QELNODE";
  names.panel.MEMBER = "MEMB";
  names.panel.LONGNAME = "A MEMBER WITH A LONG NAME";
  ASSERT_EQ(names.command("%TABADDS"), msg::done);
  names.panel.MEMBER = "";
  ASSERT_EQ(names.command("%DSPSEC"), msg::record_shown);
  EXPECT_EQ(names.panel.MEMBER, "MEMB");

  Utility verify(self, "QELLMRU3.QELNODE", screen::view::QELLMVU3);
  verify.panel.NODE = "NODEA";
  verify.panel.LONGNAME = "A MEMBER WITH A LONG NAME";
  EXPECT_EQ(verify.command("%VERLMVR"), msg::no_member_definition) << "no record of either kind";

  Utility central = table();
  central.enter();
  central.panel = names.panel;
  ASSERT_EQ(central.command("%TABADDC"), msg::done);
  EXPECT_EQ(verify.command("%verlmvr"), msg::done);
  EXPECT_EQ(verify.panel.LEVEL1, "0001");
  EXPECT_TRUE(verify.panel.DLEVEL1.blank()) << "no definition";
  EXPECT_EQ(verify.panel.NODE, "NODEA");

  EXPECT_EQ(names.command("%ERASE"), msg::done);
  EXPECT_EQ(names.command("%ERASE"), msg::no_such_record);
}

// A move of a member on one node: its central record names the source, its definition the target and
// this node's server. The screen shows the request's number at once; the answers come as alerts.
TEST_F(Library, AMoveIsAnsweredInTheSessionsAlerts) {
  put(node.data() / "source" / "in.bin", "the member");
  put(node.data() / "target" / "out.bin", "old");
  Utility records = table();
  records.enter();
  name_member(records, "C:\\SOURCE\\IN.BIN");
  ASSERT_EQ(records.command("%TABADDC"), msg::done);
  records.panel.FILE = "C:\\TARGET\\OUT.BIN";
  ASSERT_EQ(records.command("%TABADDD"), msg::done);

  Utility move(self, "QELLMRU2.QELNODE", screen::view::QELLMVU2);
  move.panel.MEMBER = "MEMB";
  move.panel.LEVEL1 = "0000";
  ASSERT_EQ(move.command("%movupdt"), msg::request_sent);
  EXPECT_EQ(move.answered.SDBINSCNT, 1);
  const std::string accepted = alert_text();
  EXPECT_NE(accepted.find("CLM3282"), std::string::npos) << accepted;
  EXPECT_NE(accepted.find("LMUT 1, the update was accepted, member MEMB"), std::string::npos) << accepted;
  const std::string ended = alert_text();
  EXPECT_NE(ended.find("the transfer has ended"), std::string::npos) << ended;
  EXPECT_NE(ended.find("The distribution request was carried out."), std::string::npos) << ended;
  EXPECT_EQ(test::read_file(node.data() / "target" / "out.bin"), "the member");

  EXPECT_EQ(move.command("%MOVUPD"), msg::unknown_function);
  move.panel.NOTIFY = "NOSUCH.NOWHERE";
  EXPECT_EQ(move.command("%MOVPASS"), msg::utility_request_not_sent);
}

}  // namespace
}  // namespace qel::distribution
