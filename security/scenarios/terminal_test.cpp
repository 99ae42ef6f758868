// The administrator and a user at a real terminal.
#include <thread>

#include "platform/files/paths.h"
#include "qel/oi/msg.h"
#include "qel/screen.h"
#include "qel/security/msg.h"
#include "security/testing/fixture.h"
#include "tests/session/session.h"

namespace qel::security {
namespace {

class SecurityAtATerminal : public test::NodeTest {
 protected:
  void fill_tables() {
    create_tables(self, this_node());
    add_ann(self, {"QELSCV05", "LOGS"});
  }

  // Goes through the logon panel field by field. Without a new password its two fields are filled
  // with empty text. The assertion leaves this helper only, not the test, so callers wrap the call
  // in ASSERT_NO_FATAL_FAILURE.
  static void log_on_as(test::Session& session, std::string_view password,
                        std::string_view new_password = "") {
    ASSERT_TRUE(session.fill_in("User ID", "ANN"));
    // The new password stands twice, once for its own field and once for the repetition.
    for (const std::string_view text : {password, new_password, new_password}) {
      session.press({"Tab"});
      session.fill(text);
    }
    session.press({"Enter"});
  }

  // Types into the list from its first line on, and marks those lines.
  static void secure_names(test::Session& session, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      session.type(name);
      // F2 marks the line just typed; Down and Home bring the cursor to where the next name is
      // typed.
      session.press({"F2", "Down", "Home"});
    }
    session.command("%ADD");
    ASSERT_TRUE(session.shows_message(msg::secured));
  }

  static void add_first_to(test::Session& session, std::string_view label, std::string_view name,
                           Result done) {
    ASSERT_TRUE(session.fill_in(label, name));
    session.command("%DISPTOP");
    ASSERT_TRUE(session.shows("Next page begins"));
    // Three Tabs lead to the first line of the list, and F2 marks it. Another input field ahead of
    // the list would change this count.
    session.press({"Tab", "Tab", "Tab", "F2"});
    session.command("%ADD");
    ASSERT_TRUE(session.shows_message(done));
  }

  // The command goes ahead only when the question about the master node is answered with Enter.
  // The outcome is left for the caller to check, since it differs from command to command.
  static void confirm_on_master(test::Session& session, std::string_view command) {
    session.command(command);
    ASSERT_TRUE(session.shows("This is the master node"));
    session.press({"Enter"});
  }
};

// Starts without tables and builds all that a logon needs: tables, secured names, a category, a
// view set and the user. LOGS and QELSCV07 are both secured, but the set DAY gets just the first
// listed, LOGS. ANN therefore reaches LOGS, is refused QELSCV07, and reaches QELSCV05 because it
// is not secured at all.
TEST_F(SecurityAtATerminal, FromAnEmptyNodeToARefusedView) {
  {
    // This scope ends the administrator's session before the node is restarted with security on.
    test::Session admin;
    ASSERT_TRUE(admin.go_to("QELSCV07", "Secured views  ."));
    ASSERT_TRUE(admin.fill_in("Node", "QELNODE"));
    for (const char* table :
         {"Users", "Access categories", "View sets", "Secured resources", "Secured views"}) {
      ASSERT_TRUE(admin.fill_in(table, "20"));
      admin.press({"F2"});
      // The screen follows a key with some delay, so the mark on this table's line is awaited
      // before the next field is filled in.
      ASSERT_TRUE(test::eventually([&] {
        return admin.line_with(std::string(table) + "  .").find("[X]") != std::string::npos;
      })) << admin.screen();
    }
    ASSERT_NO_FATAL_FAILURE(confirm_on_master(admin, "%ADD"));
    ASSERT_TRUE(admin.shows_message(msg::tables_added));

    ASSERT_TRUE(admin.go_to("QELSCVMR", "Resource  "));
    ASSERT_NO_FATAL_FAILURE(secure_names(admin, {"PRESS"}));
    ASSERT_TRUE(admin.go_to("QELSCVMV", "View     "));
    ASSERT_NO_FATAL_FAILURE(secure_names(admin, {"LOGS", "QELSCV07"}));
    ASSERT_TRUE(admin.go_to("QELSCV04", "Access category ."));
    ASSERT_NO_FATAL_FAILURE(add_first_to(admin, "Access category", "PLANT", msg::added_to_category));
    ASSERT_TRUE(admin.go_to("QELSCV06", "View set ."));
    ASSERT_NO_FATAL_FAILURE(add_first_to(admin, "View set", "DAY", msg::added_to_view_set));

    ASSERT_TRUE(admin.go_to("QELSCV02", "Home view"));
    ASSERT_TRUE(admin.fill_in("Logon ID", "ANN"));
    ASSERT_TRUE(admin.fill_in("Access category", "PLANT"));
    ASSERT_TRUE(admin.fill_in("View set", "DAY"));
    admin.command("%ADD");
    ASSERT_TRUE(admin.shows_message(msg::user_added));
  }
  // The administrator worked without logging on. From this restart on, a session has to begin with
  // a logon.
  node.define("[node]\nsecurity = true\n");
  restart();

  test::Session ann;
  // ANN was added without a password, so a logon with an empty one is answered by asking for a new
  // one.
  ASSERT_NO_FATAL_FAILURE(log_on_as(ann, ""));
  ASSERT_TRUE(ann.shows_message(rc::new_password_needed));
  ASSERT_NO_FATAL_FAILURE(log_on_as(ann, "", "mine"));
  ASSERT_TRUE(ann.shows("Main menu"));
  ann.command("%SOFF");
  ASSERT_NO_FATAL_FAILURE(log_on_as(ann, "guess"));
  ASSERT_TRUE(ann.shows_message(rc::logon_refused));
  // The password was set as "mine" and is accepted as "MINE": case makes no difference.
  ASSERT_NO_FATAL_FAILURE(log_on_as(ann, "MINE"));
  ASSERT_TRUE(ann.shows("Main menu"));
  ASSERT_TRUE(ann.go_to("LOGS", "Browse the log"));
  ASSERT_TRUE(ann.go_to("QELSCV05", "Present password"));
  // The first view was secured above and the second was not, so the inquiry must end in Y for one
  // and N for the other.
  for (const auto& [view, secured] : {std::pair("QELSCV07", " Y"), std::pair("QELSCV05", " N")}) {
    ASSERT_TRUE(ann.go_to("QELOIVV0", "Page 1 of 2"));
    ASSERT_TRUE(ann.fill_in("View", view));
    ann.command("%TINQUIR");
    ASSERT_TRUE(ann.shows_message(rc::item_read));
    ann.press({"Enter"});
    ASSERT_TRUE(ann.shows("Enter goes to the actions"));
    EXPECT_TRUE(ann.line_with("Secured (Y").ends_with(secured)) << ann.screen();
    ASSERT_TRUE(ann.go_to("%MENU", "Main menu"));
  }
  ann.command("QELSCV07");
  EXPECT_TRUE(ann.shows_message(oi::msg::view_refused));
}

// The test stands in for the server, which refuses the entries but says that it reached the third.
TEST_F(SecurityAtATerminal, ARefusedAddLeavesEveryMarkAsItWas) {
  // DRILL and LATHE are added so that, with PRESS, there are three lines to mark.
  fill_tables();
  secure(self, resource_family, {"DRILL", "LATHE"});
  // The alias leads what is sent to SECURITY to GUARD, a resource that the test opens and serves
  // itself.
  node.define(
      "[[alias]]\nname = 'SECURITY'\ntarget = 'GUARD'\n[[program]]\nname = 'GUARD'\nprogram = 'puppet'");
  Resource guard;
  ASSERT_EQ(guard.open("GUARD"), rc::ok);
  // The answer needs its own thread, because this one is at the terminal while the utility waits
  // for it. The jthread is joined when it is destroyed, which happens before guard goes, since
  // guard is declared first.
  std::jthread server([&guard] {
    Message request = guard.take(test::patience).message;
    ASSERT_TRUE(request);
    EXPECT_EQ(request->body<CategoryRequest>()->action, CategoryAction::add);
    // Together with the refusal this says that the work got as far as the third entry. The utility
    // must not take the lines before it as done.
    request->body<CategoryRequest>()->reached = 3;
    answer(std::move(request), rc::security_entry_exists);
  });

  test::Session admin;
  ASSERT_TRUE(admin.go_to("QELSCV04", "Access category ."));
  ASSERT_TRUE(admin.fill_in("Access category", "PLANT"));
  admin.command("%DISPTOP");
  ASSERT_TRUE(admin.shows("Next page begins"));
  admin.press({"Tab", "Tab", "Tab", "F2", "Down", "F2", "Down", "F2"});
  admin.command("%ADD");
  ASSERT_TRUE(admin.shows_message(rc::security_entry_exists));
  for (const char* name : {"DRILL", "LATHE", "PRESS"}) {
    // A line that is still marked carries '>'; a '*' would show that the mark was taken as served.
    const std::string line = admin.line_with(name);
    EXPECT_NE(line.find('>'), std::string::npos) << admin.screen();
    EXPECT_EQ(line.find('*'), std::string::npos) << admin.screen();
  }
}

// ANN changes what she herself is allowed while logged on. LOGS must be refused in the same
// session, without a new logon.
TEST_F(SecurityAtATerminal, AMarkTakesAViewAway) {
  fill_tables();
  node.define("[node]\nsecurity = true\n");
  test::Session ann;
  ASSERT_NO_FATAL_FAILURE(log_on_as(ann, "OLD"));
  ASSERT_TRUE(ann.shows("Main menu"));
  ASSERT_TRUE(ann.go_to("QELSCV03", "Allowed"));
  ann.command("%LISTBX");
  ASSERT_TRUE(ann.shows("Enter=Choose"));
  ann.press({"Enter"});
  ASSERT_TRUE(ann.shows("About PRESS"));
  // These keys have to leave the mark on the line of LOGS, which the N checked below confirms.
  ann.press({"Enter", "Down", "F2"});
  ann.command("%CHANGE");
  ASSERT_TRUE(ann.shows_message(msg::changed));
  EXPECT_TRUE(ann.line_with("About LOGS").ends_with(" N")) << ann.screen();
  ann.command("LOGS");
  EXPECT_TRUE(ann.shows_message(oi::msg::view_refused));
}

TEST_F(SecurityAtATerminal, AChangedPasswordLastsAndIsInNoFile) {
  // Both must be strings that do not turn up in a file by chance, or the search at the end would
  // fail on unrelated text.
  constexpr Password before = "QZ7WXK", after = "JV9YQP";
  fill_tables();
  std::string traced = "[trace]\nrecording = true\n";
  for (const std::string name : {"scr00", "scuw0"}) {
    // For "scr00" this defines the program QELSCR00, run from qelscr00, with four kinds of trace
    // event switched on.
    traced += "[[program]]\nname = 'QEL" + platform::upper_case(name) + "'\nprogram = 'qel" + name +
              "'\non_demand = true\ntrace = ['sent', 'queued', 'taken', 'answered']\n";
  }
  node.define(traced);
  restart();
  // Logs on with the old password and replaces it, so that ANN's password is the first of the two
  // from here on.
  ASSERT_EQ(log_on(self, "ANN", "OLD", before), rc::ok);
  {
    test::Session ann;
    ASSERT_TRUE(ann.go_to("QELSCV05", "Present password"));
    // Logging starts before the passwords are typed, so that the log covers the panel while they
    // are in it.
    ann.command("%LOG");
    ASSERT_TRUE(ann.shows("Press any key"));
    ann.press({"Enter"});
    ASSERT_TRUE(ann.no_longer_shows("Press any key"));
    ASSERT_TRUE(ann.fill_in("Logon ID", "ANN"));
    // The present password is typed once and the new one twice, in the order of the fields.
    for (const Password& password : {before, after, after}) {
      ann.press({"Tab"});
      ann.type(password.view());
    }
    ann.press({"F5"});
    ASSERT_TRUE(ann.shows_message(msg::changed));
    // line_with gives an empty text if no line matches, so the sum is empty only if neither
    // password is on the screen.
    EXPECT_EQ(ann.line_with(after.view()) + ann.line_with(before.view()), "");
  }
  // After a restart the new password can only come from what was stored, not from a server's
  // memory.
  restart();
  EXPECT_EQ(log_on(self, "ANN", before), rc::logon_refused);
  EXPECT_EQ(log_on(self, "ANN", after), rc::ok);
  self.purge();
  node.stop();

  // Counts the recordings that mention the panel. Without this count the test would also pass if
  // nothing had been recorded, as there would be nothing to find a password in.
  int recordings = 0;
  for (const auto& file : std::filesystem::recursive_directory_iterator(node.directory())) {
    const std::string content = file.is_regular_file() ? test::read_file(file) : "";
    const std::string name = file.path().filename();
    recordings +=
        (name == "console.log" || name.starts_with("qelstf")) && content.find("QELSCV05") != content.npos;
    for (const Password& password : {before, after}) {
      EXPECT_EQ(content.find(password.view()), content.npos) << file;
      // The scrambled form must not be on disk either, so its bytes are looked for as well.
      EXPECT_EQ(content.find(as_text(bytes_of(Scrambled<6>(password)))), content.npos) << file;
    }
  }
  EXPECT_GE(recordings, 2) << "the session log and the trace must both have seen the panel";
}

// The first resize succeeds. The second is tried with QELSURC0 undefined and must fail before it
// touches the table, so that the size and ANN's record are both still there.
TEST_F(SecurityAtATerminal, ResizingKeepsTheUsersAndNeverDeletesWithoutABackup) {
  fill_tables();
  test::Session admin;
  ASSERT_TRUE(admin.go_to("QELSCV07", "Secured views  ."));
  ASSERT_TRUE(admin.fill_in("Node", "QELNODE"));
  const auto resize_to = [&](std::string_view size) {
    ASSERT_TRUE(admin.fill_in("Users", size));
    admin.press({"F2"});
    confirm_on_master(admin, "%RESIZE");
  };
  ASSERT_NO_FATAL_FAILURE(resize_to("50"));
  ASSERT_TRUE(admin.shows_message(msg::tables_resized));
  EXPECT_EQ(log_on(self, "ANN", "OLD"), rc::ok);

  // The program has to have ended before its definition can be taken away.
  node.qel({"stop", "QELSURC0"});
  ASSERT_TRUE(test::wait_until_ended("QELSURC0"));
  ASSERT_EQ(node.qel({"undefine", "QELSURC0"}).exit_code, 0);
  ASSERT_NO_FATAL_FAILURE(resize_to("60"));
  ASSERT_TRUE(admin.shows_message(rc::unknown_destination));

  // A cancelled command is asked about again.
  for (int i = 0; i < 2; ++i) {
    admin.command("%RESET");
    ASSERT_TRUE(admin.shows("lose all their records"));
    admin.press({"Escape"});
    ASSERT_TRUE(admin.no_longer_shows("lose all their records"));
  }
  admin.press({"F5"});
  ASSERT_TRUE(admin.shows_message(msg::displayed));
  // The size is still the 50 of the first resize, not the refused 60, and the logon below shows
  // that the records are there too.
  EXPECT_NE(admin.line_with("Users").find(" 50 "), std::string::npos) << admin.screen();
  EXPECT_EQ(log_on(self, "ANN", "OLD"), rc::ok);
}

}  // namespace
}  // namespace qel::security
