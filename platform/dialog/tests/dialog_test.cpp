/*
 * Runs a small probe application through trvrun in a test terminal and compares what the screen
 * shows after keys, commands, resizing and hanging up. The fixture puts a panel library, the
 * configuration and the profile where C: points, and start launches the probe on them. Checks
 * mostly read the probe's message line, which tells how the last read ended, and its window line,
 * which holds the stored values. Waiting for a text with shows before sending more keys keeps the
 * test in step with the other process, so the order of these calls matters.
 */
#include <gmock/gmock.h>

#include "platform/core/node.h"
#include "platform/dialog/dialog_manager.h"
#include "tests/bare_node/bare_node.h"
#include "tests/node/node.h"
#include "tests/terminal/terminal.h"

namespace qel::dialog {
namespace {

using testing::HasSubstr;

// A letter between brackets or braces ties a place on the screen to its definition below: a and
// seven underscores make the 8 cells of NAME. Both radio buttons share SIZE, so choosing Large
// stores 2. The word after "as" is what a read reports as the field, here LARGE.
constexpr std::string_view library = R"(
panel FORM title "A form"
| Name . . [a_______]  Note [b_______]
| Secret . [c_______]
| Count  . [d__]
| Size . . [e] Small  [f] Large   [g] Rush
  a NAME upper help "Who it is for."
  b NOTE
  c SECRET hidden
  d COUNT number
  e SIZE radio 1
  f SIZE radio 2 as LARGE
  g RUSH check
  action Jobs "Hold" %HOLD
  action Jobs "Release" %RELEASE
  help "Describes an order."
  help if NOTE "A note is given."
  help unless SECRET "No secret yet."
  help if SECRET "The secret is set."
panel LIST
! Job                Owner
| {a_______________} {b_________}
  a JOB rows 4
  b OWNER rows 4 scroll
panel MENU
  choice "First" ONE
  choice "Second" TWO
panel ASK popup title "Sure?" enter %GO
| [a] Yes
| [b] No
  a SIZE radio 1
  b SIZE radio 2
panel LOGON logon title "Who are you?"
)";

class Dialog : public testing::Test {
 protected:
  // The files must be in place before start, since trvrun reads the configuration and the profile
  // at once and the probe loads its library before the first panel.
  Dialog() {
    test::write_file(node.data() / "probe.lib", library);
    for (const char* file : {"qeloi.cnf", "qeloi.pro"}) {
      std::filesystem::copy(platform::installation_directory() + "/share/qel/files/" + file, node.data());
    }
  }

  // The argument is put in front of the trvrun command, so a test can wrap the whole run in a
  // shell. A second call in the same test destroys the earlier terminal through emplace. The check
  // is an EXPECT because ASSERT cannot be used in a function that returns a value.
  test::Terminal& start(std::vector<std::string> command = {}) {
    // The profile is named without its extension: trvrun makes C:\QELOI.PRO of it.
    command.insert(command.end(),
                   {test::program_path("trvrun"), "C:\\QELOI.CNF", "/A:C:\\QELOI", "C:\\DIALOG_PROBE.EXE"});
    EXPECT_TRUE(terminal_.emplace(command).shows("A form"));
    return *terminal_;
  }

  // Compares the whole file in spite of the name, so "4" does not match "4 hung up". It polls
  // because the probe writes the file as its last act.
  bool ends_with(std::string_view last) const {
    return test::eventually([&] { return test::read_file(node.data() / "ended") == last; });
  }

  // Declared before the terminal so that it is destroyed after it: the node's directory outlasts
  // the terminal that works in it.
  test::BareNode node;
  std::optional<test::Terminal> terminal_;
};

TEST_F(Dialog, FieldsAreEditedAndStored) {
  test::Terminal& terminal = start();
  // The escape character in NOTE must come out as a dot, or the rest would be a sequence that
  // clears the screen. The last byte shows that the code page is applied.
  ASSERT_TRUE(terminal.shows("Note  a.[2Jü"));
  terminal.type("mxüller");
  // Deleting the x and the final r leaves "mülle". Inserting "abcd" in front finds room for three
  // letters in the 8 cells, so d is refused and the upper-case field holds ABCMÜLLE.
  terminal.press({"Home", "Right", "DC", "End", "BSpace", "Home", "IC"});
  terminal.type("abcd");
  // The second IC ends insertion before the next field is typed into.
  terminal.press({"IC", "Down"});
  terminal.type("sesame");
  ASSERT_TRUE(terminal.shows("Secret .  ******"));
  // The 7 replaces the 120 that COUNT started with. BTab returns from Rush to the radio buttons,
  // where the chosen one, LARGE, is the field reported.
  terminal.press({"Tab", "7", "Tab", "Space", "Right", "Space", "Tab", "Space", "BTab", "S-F2"});
  EXPECT_TRUE(terminal.shows("[ABCMÜLLE|sesame|7|2|1]"));
  EXPECT_TRUE(terminal.shows("code 0 key 55 [] at LARGE,0,0"));
  EXPECT_TRUE(terminal.shows("( ) Small  (*) Large   [X] Rush"));

  // Position 3, row 0: erasing from there leaves "ses" of "sesame". The following check shows that
  // Escape, though it gives code 6, still stores the field.
  terminal.command("%do control cursor SECRET 3 0");
  terminal.press({"C-k", "Escape"});
  EXPECT_TRUE(terminal.shows("code 6 key 01 [] at SECRET,0,3"));
  EXPECT_TRUE(terminal.shows("|ses|"));
}

TEST_F(Dialog, HelpAndTheActionBarAreServedWithinTheRead) {
  test::Terminal& terminal = start();
  terminal.press({"F1"});
  ASSERT_TRUE(terminal.shows("Who it is for."));
  EXPECT_TRUE(terminal.shows("Describes an order."));
  terminal.press({"Escape"});
  ASSERT_TRUE(terminal.no_longer_shows("Describes"));
  // No outcome on the message line means that the read is still going on: help was opened and
  // closed without the application hearing of it.
  EXPECT_EQ(terminal.line_with("code"), "");
  // Right and Left cancel out, so the pull-down of Jobs opens. Release is its second action, hence
  // choice 2 from the action bar and 0 from a menu.
  terminal.press({"F10", "Right", "Left", "Enter", "Down", "Enter"});
  EXPECT_TRUE(terminal.shows("code 0 key 1C [%RELEASE] at NAME,0,0 choice 2,0"));

  terminal.command("%do control stack");
  ASSERT_TRUE(terminal.cursor_on("1. Hold"));
  terminal.press({"g", "2", "Enter"});
  EXPECT_TRUE(terminal.shows("[%MENU]"));
}

// What the variable holds when F1 is pressed decides.
TEST_F(Dialog, HelpParagraphsCanDependOnAVariable) {
  test::Terminal& terminal = start();
  terminal.press({"F1"});
  ASSERT_TRUE(terminal.shows("No secret yet."));
  EXPECT_TRUE(terminal.shows("A note is given."));
  EXPECT_EQ(terminal.line_with("The secret is set."), "");
  // The carriage return ends the read and so stores x in SECRET. Waiting for "code 0" makes sure
  // of that before F1 is pressed again.
  terminal.press({"Escape", "Down"});
  terminal.type("x\r");
  ASSERT_TRUE(terminal.shows("code 0"));
  terminal.press({"F1"});
  ASSERT_TRUE(terminal.shows("The secret is set."));
  EXPECT_EQ(terminal.line_with("No secret yet."), "");
}

TEST_F(Dialog, ColumnsScrollTogetherAsFarAsTheListGoes) {
  test::Terminal& terminal = start();
  terminal.command("list");
  // From row 0, three steps reach the last of the 4 rows and two more scroll, which gives row 3
  // and top 2 in both columns.
  terminal.press({"Down", "Down", "Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(terminal.shows("at JOB,3,0 choice 0,0 top 2,2"));
  // Paging stops at top 8, because 12 filled elements less 4 rows is 8. Right moves the scrolling
  // OWNER column sideways, which takes "owned" out of view while the JOB column stays.
  terminal.press({"NPage", "NPage", "NPage", "Right", "Up", "Enter"});
  ASSERT_TRUE(terminal.shows("at JOB,2,0 choice 0,0 top 8,8"));
  EXPECT_THAT(terminal.line_with("job10"), HasSubstr(" by nr 10"));
  EXPECT_EQ(terminal.line_with("owned"), "");
  // Position 0 of row 1, with top 8, is element 9.
  terminal.command("%do control cursor OWNER 0 1");
  EXPECT_TRUE(terminal.cursor_on("job9"));
}

TEST_F(Dialog, MenusAndPopUpsReportTheChoice) {
  test::Terminal& terminal = start();
  terminal.command("menu");
  // The second line is row 1 counted from 0, while the choice is counted from 1, so the report has
  // 1 and 2.
  terminal.press({"2", "Enter"});
  ASSERT_TRUE(terminal.shows("[TWO] at %MENU,1,0 choice 0,2"));
  terminal.command("1");
  ASSERT_TRUE(terminal.shows("[ONE]"));
  terminal.type("ask\r");
  ASSERT_TRUE(terminal.shows("Sure?"));
  // The menu remains visible around the pop-up.
  EXPECT_TRUE(terminal.shows("2. Second"));
  terminal.press({"Down", "Enter"});
  EXPECT_TRUE(terminal.shows("[%GO]"));
  EXPECT_TRUE(terminal.shows("(*) No"));
}

TEST_F(Dialog, RequestsGiveTheirCodes) {
  test::write_file(node.data() / "own.pan", "panel OWN\n");
  test::write_file(node.data() / "bad.lib", "panel BAD\n|{a_}\n");
  test::write_file(node.data() / "new.lib", "panel FORM title \"Newer\"\n");
  test::Terminal& terminal = start();
  // The cases share one session and their order counts: PROBE.LIB was loaded by the probe itself,
  // OWN.PAN is loaded twice, and NOTE is deleted before it is defined again. That VDEFINE lacks
  // its tail, as the probe passes on just the words. NEW.LIB comes before the last PANWRT so that
  // its FORM is the one shown.
  const std::pair<std::string, int> cases[] = {{"LIBRARY G C:\\PROBE.LIB", code::already_so},
                                               {"LIBRARY G NONE.LIB", code::not_found},
                                               {"LIBRARY G BAD.LIB", code::damaged},
                                               {"LIBRARY D NONE.LIB", code::already_so},
                                               {"LIBRARY L LIST.PAN", code::ok},
                                               {"LIBRARY L NONE.PAN", code::not_found},
                                               {"LIBRARY L C:\\OWN.PAN", code::ok},
                                               {"LIBRARY L OWN.PAN", code::already_loaded},
                                               {"PANWRT NONE", code::not_found},
                                               {"CONTROL FIELD %ALERT0 L28", code::no_such_field},
                                               {"VDELETE NONE F", code::not_found},
                                               {"VDELETE NOTE F", code::ok},
                                               {"VDEFINE NOTE C", code::bad_request},
                                               {"CONTROL FIELD %ALERT L28", code::ok},
                                               {"LIBRARY G NEW.LIB", code::ok},
                                               {"PANWRT FORM", code::ok}};
  for (const auto& [request, result] : cases) {
    terminal.command("%do " + request);
    // The message repeats the request, so the answer to an earlier one does not match. The line
    // end keeps a result of 1 from matching 12.
    ASSERT_TRUE(terminal.shows(request + " gives " + std::to_string(result) + "\n"));
  }
  EXPECT_THAT(terminal.line_with("Newer"), HasSubstr("ALERT"));
}

TEST_F(Dialog, SurvivesASmallWindowAndGivesTheTerminalBack) {
  // The shell compares the terminal settings before and after the run, and its exit code is 0 if
  // they are equal. The last "sh" becomes $0, so that "$@" starts with trvrun.
  test::Terminal& terminal =
      start({"sh", "-c", R"(a=$(stty -g); echo before; "$@"; [ $a = $(stty -g) ])", "sh"});
  terminal.resize(60, 20);
  ASSERT_TRUE(terminal.shows("too small"));
  terminal.resize(100, 30);
  ASSERT_TRUE(terminal.shows("A form"));
  // Control-Z and Control-S must arrive as mere keys: otherwise they could suspend the program or
  // stop its output before F3 ends it.
  terminal.press({"C-z", "C-s", "F3"});
  EXPECT_EQ(terminal.exit_code(), 0);
  EXPECT_TRUE(terminal.no_longer_shows("A form"));
}

TEST_F(Dialog, AReadEndsWithoutAKey) {
  test::Terminal& terminal = start();
  // Control-C must not end the program; the command that follows would get no answer.
  terminal.press({"C-c"});
  terminal.command("%timer");
  ASSERT_TRUE(terminal.shows("code 4 key 00"));
  // Any command but %TIMER sets the time-out back to 0, so the next read without a key ends the
  // probe.
  terminal.command("%stop");
  ASSERT_TRUE(terminal.shows("code 0 key 1C"));
  // The probe puts the wake-up name last on its window line, so everything from the backslash on
  // is the name.
  const std::string window = terminal.line_with("\\SEM");
  const WakeUpName name = window.substr(window.find('\\'));
  EXPECT_NE(open_wake_up(name), 0U);
  EXPECT_TRUE(clear_wake_up(name));
  EXPECT_EQ(terminal.exit_code(), 0);
  EXPECT_TRUE(ends_with("4"));
  // The socket behind the name has gone with the process.
  EXPECT_FALSE(clear_wake_up(name));

  // Each of the three runs leaves a text other than the one before, "4", "4 hung up" and "4", so a
  // file left by the previous run does not satisfy the next check.
  start().hang_up();
  EXPECT_TRUE(ends_with("4 hung up"));

  // On a logon panel Escape gives code 4, which ends the probe, whereas on FORM it gives 6.
  start().command("logon");
  terminal_->press({"Escape"});
  EXPECT_TRUE(ends_with("4"));
}

TEST_F(Dialog, TheRunTimeProgramRefusesFaultyFiles) {
  test::write_file(node.data() / "pink.pro", "\ntext pink on blue\n");
  const auto run = [](const char* configuration, const char* profile) {
    const test::CommandResult result = test::run_command({"trvrun", configuration, profile, "DIALOG_PROBE"});
    EXPECT_EQ(result.exit_code, 1);
    return result.output;
  };
  EXPECT_THAT(run("NONE.CNF", "/A:QELOI"), HasSubstr("cannot read NONE.CNF"));
  EXPECT_THAT(run("QELOI.CNF", "/A:PINK"), HasSubstr("PINK.PRO:2: unknown word \"pink\""));
  // Both files are right here, so the run gets as far as the terminal check, which fails because
  // this command runs outside a test terminal.
  EXPECT_THAT(run("QELOI.CNF", "/A:QELOI"), HasSubstr("a terminal is needed"));
}

}  // namespace
}  // namespace qel::dialog
