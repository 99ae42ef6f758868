// Sessions on a real node and a real terminal.
#include "tests/session/session.h"
#include "security/testing/fixture.h"

#include <gmock/gmock.h>

#include <csignal>

#include "logging/testing/support.h"
#include "operator/definitions/records.h"
#include "operator/launch/launch.h"
#include "operator/qeloilib/numbers.h"
#include "platform/core/node.h"
#include "platform/windows/windows.h"
#include "qel/alerts.h"
#include "qel/queues.h"
#include "qel/screen.h"
#include "qel/security.h"

namespace qel::oi {
namespace {

using test::Session;
using testing::HasSubstr;
using testing::Not;

// Text that tells a test the menu panel is on the screen. Tests wait for it so that what they type
// next meets a panel that is being shown.
constexpr std::string_view main_menu = "Main menu";

// Fixture that adds a look behind the screen: the errors in the log and the live block of a
// session, which tests compare with what the terminal shows.
class SessionTest : public test::NodeTest {
 protected:
  // Gives the text of each log record whose class is not information, read through self. An empty
  // vector therefore means that nothing but information was logged.
  std::vector<std::string> errors_logged() const {
    std::vector<std::string> errors;
    for (const LogRecord& record : test::log_records(self)) {
      if (LogClass(record.log_class) != LogClass::information) errors.emplace_back(as_text(bytes_of(record)));
    }
    return errors;
  }

  // Looks the block up anew on each call, because a session that ends or a node that restarts
  // leaves an earlier pointer stale. The name must be in the directory; the result is null when
  // the session has no live block.
  static SessionRecord* block(std::string_view name = "CONSOLE") {
    return test::find_resource(name)->live<SessionRecord>();
  }
};

// Walks from the main menu into each submenu, opens each view there and comes back. The numbers of
// menus and views are read from the screen, so a choice added to a menu is covered without a
// change here.
TEST_F(SessionTest, EveryViewOfTheMenusOpensWithoutAnError) {
  security::create_tables(self, this_node());
  Session session;
  ASSERT_TRUE(session.shows(main_menu));
  // Counts upwards until a number is not on the screen: with " 1. ", " 2. " and " 3. " shown it
  // gives 3. The leading space keeps " 1. " from matching inside "11. ". Choices must be numbered
  // without gaps.
  const auto choices = [&] {
    int count = 0;
    while (!session.line_with(' ' + std::to_string(count + 1) + ". ").empty()) ++count;
    return count;
  };
  // Tells only that the session has left the given view, not where it went. ViewCycle::run sets
  // the block's view before the panel is shown, so settles() has to follow before the screen can
  // be relied on.
  const auto arrives = [&](const std::string& from) {
    return test::eventually([&] { return block()->view != from; });
  };
  // A command is taken only when the panel is being read, and so has been painted.
  const auto settles = [&] {
    // The reply to %TERM can come only from a session that is reading commands. The notice must
    // then be closed and gone, or the next command would be typed into it.
    session.command("%TERM");
    const bool read = session.shows("This session is CONSOLE.NODEA");
    session.press({"Enter"});
    return read && session.no_longer_shows("This session is");
  };
  // The menus are counted once, while the main menu is still on the screen; inside the loop the
  // same count would be that of a submenu.
  for (int menu = 1, menus = choices(); menu <= menus; ++menu) {
    session.command(std::to_string(menu));
    // The wait for the change of view comes first, since %TERM could otherwise still be answered
    // by the main menu's panel.
    ASSERT_TRUE(arrives("QELOIVMM") && settles());
    // A copy is needed: the block's own view changes with each view opened below, and this name is
    // the way back.
    const std::string submenu = block()->view.str();
    for (int view = 1, views = choices(); view <= views; ++view) {
      session.command(std::to_string(view));
      ASSERT_TRUE(arrives(submenu) && settles()) << session.screen();
      ASSERT_THAT(errors_logged(), testing::IsEmpty()) << session.screen();
      // The submenu's name, given as a command, leads back to it. The wait is for exactly that
      // name, because the next number typed is one of its choices.
      session.command(submenu);
      ASSERT_TRUE(test::eventually([&] { return block()->view == submenu; })) << session.screen();
    }
    session.press({"F4"});
    ASSERT_TRUE(arrives(submenu));
  }
}

// Covers who holds a session's terminal: a second one is turned away with exit code 1 even before
// the first has begun, and an abort ends session and node together.
TEST_F(SessionTest, AbortStopsTheNodeAndGivesTheTerminalBack) {
  {
    test::Terminal first({"qel", "session"});
    ASSERT_TRUE(first.shows("Press Enter to begin"));
    test::Terminal second({"qel", "session"});
    ASSERT_TRUE(second.shows("already in use in another terminal. Press a key. VOM152"));
    second.type("x");
    EXPECT_EQ(second.exit_code(), 1);
    // Escape before the session has begun is a choice of the operator and no failure, hence 0.
    first.press({"Escape"});
    EXPECT_EQ(first.exit_code(), 0);
  }
  Session session;
  ASSERT_TRUE(session.go_to("QELOIVK0", "Key set . ."));
  session.command("%ABORT");
  ASSERT_TRUE(session.shows("Stop the node"));
  // Enter alone does not confirm: the session is still there to take the second %ABORT, which is
  // then confirmed.
  session.press({"Enter"});
  session.command("%ABORT");
  ASSERT_TRUE(session.confirm());
  EXPECT_EQ(session.exit_code(), 0);
  EXPECT_THAT(session.screen(), Not(HasSubstr("Command ===>")));
  EXPECT_THAT(session.screen(), HasSubstr("Node NODEA has stopped."));
  // The session's exit does not prove that the node has gone, and a new one is started next, so
  // the test waits for that first.
  ASSERT_TRUE(test::eventually(platform::node_gone));
  node.start();
  // The test has to join the new node before errors_logged() can read its log through self.
  rejoin();
  EXPECT_THAT(errors_logged(), testing::IsEmpty());
}

// However a session ends, its name must be free for the next one. Each round opens the same
// CONSOLE again, so a block left behind would show up there.
TEST_F(SessionTest, IsFreeAgainHoweverItEnds) {
  // Three ends that leave the node running: the terminal hangs up, the session's process is
  // killed, and the resource is stopped from another program. Ends that take the node along follow
  // after the loop.
  const std::function<void(Session&)> ends[] = {
      [](Session& session) {
        session.hang_up();
        // qel session goes once its session program has ended and the starter has seen the block go.
        ASSERT_TRUE(session.ended());
      },
      [](Session&) { kill(platform::process_id(block()->process), SIGKILL); },
      [this](Session& session) {
        EXPECT_EQ(self.stop_resource("CONSOLE.QELNODE", test::patience), rc::ok);
        EXPECT_EQ(session.exit_code(), 0);
      }};
  for (const auto& end : ends) {
    Session session;
    // The end comes while the reply to a command is on the screen, so the session is not merely
    // idle at its menu.
    session.command("%HELPIND");
    ASSERT_TRUE(session.shows("Any other command"));
    end(session);
    // Removal can lag behind the end of the process, so the block is awaited and not tested just
    // once.
    ASSERT_TRUE(test::eventually([] { return !block(); }));
  }
  {
    Session session;
    ASSERT_TRUE(session.shows(main_menu));
    node.stop();
    EXPECT_EQ(session.exit_code(), 0);
    EXPECT_THAT(session.screen(), HasSubstr("Node NODEA has stopped."));
  }
  node.start();
  rejoin();
  Session session;
  ASSERT_TRUE(session.shows(main_menu));
  // Against node.stop() above, which gives exit code 0 and "has stopped", a crash gives 1 and a
  // text of its own.
  node.crash();
  EXPECT_EQ(session.exit_code(), 1);
  EXPECT_THAT(session.screen(), HasSubstr("Node NODEA has ended without being stopped."));
}

// Runs qeloir02 directly. It passes on the exit code of the session program, so
// node_lost_exit_code can be seen here, where `qel session` ends with 1.
TEST_F(SessionTest, TellsByItsEndThatTheNodeHasGone) {
  test::Terminal starter({"qeloir02", "CONSOLE.NODEA"});
  ASSERT_TRUE(starter.shows("Press Enter to begin"));
  node.crash();
  EXPECT_EQ(starter.exit_code(), node_lost_exit_code);
}

// Starts, refuses, stops and restarts a session that is begun by a request instead of from a
// terminal.
TEST_F(SessionTest, StartedSessionRunsInAWindowOfItsOwn) {
  constexpr std::string_view name = "GATE.QELNODE";
  node.define("[[session]]\nname = 'GATE'\n[[session]]\nname = 'BROKEN'\nprofile = 'MISSING'");
  EXPECT_EQ(self.start_resource("BROKEN.QELNODE", "", test::patience), msg::start_not_done);
  // GATE is defined but has not been started yet, so there is nothing to stop.
  EXPECT_EQ(self.stop_resource(name, test::patience), rc::stopping);

  ASSERT_EQ(self.start_resource(name, "", test::patience), rc::ok);
  EXPECT_EQ(self.start_resource(name, "", test::patience), rc::start_refused);
  // This terminal joins the session that is already running; stopping the resource then ends the
  // terminal too, with 0.
  Session attached("GATE");
  ASSERT_TRUE(attached.shows(main_menu));
  EXPECT_EQ(self.stop_resource(name, test::patience), rc::ok);
  EXPECT_EQ(attached.exit_code(), 0);

  ASSERT_EQ(self.start_resource(name, "", test::patience), rc::ok);
  platform::close_window(name);
  // A start is refused while the session is still there, as shown above, so the block must be gone
  // before GATE is started again.
  ASSERT_TRUE(test::eventually([] { return !block("GATE"); }));
  ASSERT_EQ(self.start_resource(name, "", test::patience), rc::ok);
  EXPECT_TRUE(Session("GATE").shows(main_menu));
}

TEST_F(SessionTest, SaysWhyItCannotBegin) {
  node.define("[[session]]\nname = 'BROKEN'\nprofile = 'MISSING'");
  // BROKEN is defined but its profile is not, NOSUCH is not in the directory, and QELOIR00 is
  // there but of another kind. Each is told by a complaint of its own.
  const std::pair<const char*, const char*> cases[] = {
      {"BROKEN.NODEA", "VOM1030"}, {"NOSUCH.NODEA", "VOM61"}, {"QELOIR00.NODEA", "not a session"}};
  for (const auto& [name, complaint] : cases)
    EXPECT_TRUE(test::Terminal({"qeloir02", name}).shows(complaint));

  // Written straight into the shared segment, so that the session starts but looks for its
  // definitions on a node that is not there.
  locate_segment<OperatorSegment>()->definition_nodes[0] = "FARAWAY";
  Session session;
  EXPECT_TRUE(session.shows("The session could not begin. VOM0173"));
  EXPECT_EQ(session.exit_code(), 1);
  // No wait is needed: the terminal's program ends only after the block has gone.
  EXPECT_EQ(block(), nullptr);
}

// The node begins the session by itself, so the first thing the terminal shows is the start of the
// node; Enter then leads to the menu.
TEST_F(SessionTest, TerminalNodeStartsItsPrimarySession) {
  node.define("[node]\ntype = 'T'");
  restart();
  Session session;
  EXPECT_TRUE(session.shows("The node is starting"));
  session.press({"Enter"});
  EXPECT_TRUE(session.shows(main_menu));
}

TEST_F(SessionTest, OneOfTheSessionsStartedWithTheNodeIsPrimary) {
  // Dereferences the block at once, so it may be called only after running() has given true.
  const auto is_primary = [](std::string_view name) { return block(name)->flags.has(SessionFlag::primary); };
  // Both blocks are tested for null before their state is read, because the sessions come up one
  // by one after a restart.
  const auto running = [] {
    return test::eventually([] {
      return block("ONE") && block("TWO") && block("ONE")->state == SessionState::running &&
             block("TWO")->state == SessionState::running;
    });
  };
  node.define(
      "[[session]]\nname = 'ONE'\nautomatic = true\n[[session]]\nname = 'TWO'\nautomatic = true\n"
      "primary = true");
  restart();
  ASSERT_TRUE(running());
  EXPECT_TRUE(is_primary("TWO"));
  EXPECT_FALSE(is_primary("ONE"));
  EXPECT_TRUE(Session("TWO").shows(main_menu));

  // Changes TWO alone; ONE keeps its definition and is still expected to run. With no claim left,
  // either may be primary, and the comparison below holds only if exactly one of the two is.
  node.define("[[session]]\nname = 'TWO'\nautomatic = true\nprimary = false");
  restart();
  ASSERT_TRUE(running());
  EXPECT_NE(is_primary("ONE"), is_primary("TWO"));
}

// Alerts wait in the order of their arrival and are shown one at a time, with the number of those
// still behind them.
TEST_F(SessionTest, ListsItsAlerts) {
  Session session;
  ASSERT_TRUE(session.shows(main_menu));
  for (const char* text : {"Oven 3 is too hot\r\nCheck the fan", "Line 2 has stopped"}) {
    Call call = self.call("CONSOLE.QELNODE");
    const TextAlert alert("ABC0001", text);
    ASSERT_EQ(QEL_ALERT(&call, &alert.block), rc::ok);
    // This message has no alert's form. It must not be counted, so the two rounds leave two alerts
    // waiting, not four.
    ASSERT_EQ(self.send("CONSOLE.QELNODE", text_bytes("no alert")), rc::ok);
  }
  session.command("%BELL");
  ASSERT_TRUE(session.shows("ALERT"));
  session.command("%ALRT");
  ASSERT_TRUE(session.shows("Oven 3 is too hot\nCheck the fan"));
  // The alert on the screen is no longer counted: of two, the first shows 1 and the second 0.
  EXPECT_THAT(session.line_with("still waiting"), testing::EndsWith(" 1"));
  session.press({"Enter"});
  ASSERT_TRUE(session.shows("Line 2 has stopped"));
  EXPECT_THAT(session.line_with("still waiting"), testing::EndsWith(" 0"));
  session.press({"Enter", "F6"});
  EXPECT_TRUE(session.shows_message(msg::no_alerts));
  // The text that was no alert is answered with not_served instead of being dropped in silence.
  EXPECT_EQ(self.take(test::patience).message->MSGRC, rc::not_served);
}

// Each wrong or questioning command gets a notice, and F1 on that notice gets help that fits it.
TEST_F(SessionTest, AnswersMistakesAndQuestions) {
  Session session;
  constexpr const char* failed = "could not be carried out";
  // A null help skips F1. The long word has 60 characters and comes back with 49:
  // ViewCycle::name_as_typed drops one at a time from the end until the notice fits.
  const struct {
    const char* command;
    const char* reply;
    const char* help;  // on F1
  } cases[] = {{"NOSUCH", "There is no view NOSUCH.", failed},
               {"ORDERS.QUEUE", "There is no view ORDERS.QUEUE.", failed},
               // As much as the second line of the notice holds.
               {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ12345678",
                "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVW.", failed},
               {"%LOGOFF", "There is no command %LOGOFF", failed},
               {"%REFRESH X", "Give the refresh interval", failed},
               {"%EXIT ?", "Goes back to the previous view", nullptr},
               {"%KEYSHEL", "F3  Stop the node", "SF1 means Shift and F1"},
               {"%SOFF", "nothing", "lets another operator log on"},
               {"%ALRT", "No alerts are waiting", "nothing has gone wrong"}};
  for (const auto& [command, reply, help] : cases) {
    session.command(command);
    ASSERT_TRUE(session.shows(reply));
    if (help) {
      session.press({"F1"});
      ASSERT_TRUE(session.shows(help)) << command;
      // The help lies over the notice, so it is closed and gone before Enter is meant for the
      // notice beneath.
      session.press({"Escape"});
      ASSERT_TRUE(session.no_longer_shows(help));
    }
    session.press({"Enter"});
    ASSERT_TRUE(session.no_longer_shows(reply));
    // Whatever comes next is not typed onto this one.
    EXPECT_EQ(session.line_with("Command ===>"), "Command ===>") << command;
  }
  // The session stays open while the queue server is replaced. Going to another view then makes it
  // read definitions through the new server.
  test::kill_resource(system_name::queue_server);
  ASSERT_TRUE(test::wait_until_started(system_name::queue_server));
  EXPECT_TRUE(session.go_to("QELIRV04", "The node has started"));
}

// The test itself is the utility behind the view TESTVIEW.
class ExchangeTest : public SessionTest {
 protected:
  // The layout must agree with the fields described in SetUp: lengths 18, 2 and 2, with offsets
  // taken from here. The member name has no field and so does not appear on the panel.
  struct Panel {
    Bytes<18> name;
    Text<18> secret = "";
    Flags<PanelFlag> flags;
    U16 count;
  };

  // Order counts: the utility's name goes into the view record, and view, data definition and
  // panel must all exist before the session is told to open TESTVIEW. Afterwards the first input
  // is held, ready for an answer.
  void SetUp() override {
    SessionTest::SetUp();
    ASSERT_EQ(utility.open("QELSCUW0"), rc::ok);
    using namespace definitions;
    const auto field = [](const char* name, std::uint16_t offset, std::uint16_t length, char type,
                          char radix) {
      return FieldDescription{name, type, ' ', offset, length, radix, ' ', 1};
    };
    // The destination brings the operator's input to this test. With create_buffer,
    // ViewCycle::fill_buffers gives the first input a panel as long as the definition says;
    // otherwise it would be empty.
    add(ViewRecord{.name = "TESTVIEW",
                   .description = "Under test",
                   .panel_table = "TESTPAN",
                   .data_definition = "TESTDATA",
                   .destination = utility.name(),
                   .process_panel = no,
                   .create_buffer = yes});
    // Record number 0 carries the field count and data length. All three fields fit in it, so no
    // record 1 is looked for.
    add(DataRecord{.key = {"TESTDATA", 0},
                   .field_count = 3,
                   .data_length = sizeof(Panel),
                   .fields = {field("SECRET", offsetof(Panel, secret), 18, 'C', ' '),
                              field("%FLAGS", offsetof(Panel, flags), 2, 'C', ' '),
                              field("COUNT", offsetof(Panel, count), 2, 'I', 'D')}});
    // No panel table named TESTPAN is added, so use_panel_table takes the name as that of the
    // panel itself. The letters a and b tie the places on the panel to fields.
    test::write_file(node.data() / "testpan.pan", R"(panel TESTPAN
| Secret . . [a_________________]   Count . . [b____]
  a SECRET
  b COUNT
)");
    session.emplace();
    session->command("TESTVIEW");
    ASSERT_TRUE(next_input());
  }

  template <class Record>
  void add(const Record& record) {
    ASSERT_EQ(OpenQueue(self.name(), make_name(Record::queue.name).view()).add(bytes_of(record)), rc::ok);
  }

  // Keeps the message for the answer and copies its header and panel, which a test may change
  // before show() sends them back. Gives false if nothing comes in time.
  bool next_input() {
    input = utility.take(test::patience).message;
    if (!input) return false;
    header = screen_data(*input)->header;
    copy_bytes(writable_bytes_of(panel), screen_data(*input)->panel());
    return true;
  }

  // Answers the input held by next_input(), so each call needs an input of its own. The header
  // goes back as it came except for the values set here.
  void show(const char* message, Flags<PanelFlag> flags = {}) {
    const Insert insert = Insert::text(message);
    panel.flags = flags;
    // Counts the terminating null too, 6 bytes in all, which is why the test of the carried data
    // asks only how it starts.
    header.SDBCALEN = sizeof "state";
    header.SDBINSCNT = 1;
    ASSERT_EQ(answer_screen(*input, {&header, &panel, "state", &insert}), rc::ok);
  }

  Resource utility;
  std::optional<Session> session;
  Message input;
  ScreenHeader header;
  Panel panel;
};

TEST_F(ExchangeTest, CarriesDataBothWaysAndLogsNoPassword) {
  EXPECT_EQ(header.SDBCMD, "TESTVIEW");
  EXPECT_TRUE(panel.flags.has(PanelFlag::first_input));
  panel.count = 42;
  show("Ready");
  ASSERT_TRUE(session->shows("Count . .     42"));
  // Logging is switched on before the password is typed, so that the log covers the input that
  // holds it.
  session->command("%LOG");
  ASSERT_TRUE(session->shows("log is on"));
  session->press({"Enter"});
  ASSERT_TRUE(session->cursor_on("Command ===>"));
  ASSERT_TRUE(session->fill_in("Secret", "hush"));
  // Five digits fit the place on the panel, but 70000 is above 65535, the most that a U16 holds.
  // The session refuses it, and the utility sees only the corrected 7.
  ASSERT_TRUE(session->fill_in("Count", "70000"));
  session->command("%SAVE");
  ASSERT_TRUE(session->shows("This number is too large."));
  ASSERT_TRUE(session->fill_in("Count", "7"));
  session->command("%SAVE");

  ASSERT_TRUE(next_input());
  EXPECT_EQ(header.SDBCMD, "%SAVE");
  EXPECT_EQ(panel.secret, "hush");
  EXPECT_EQ(panel.count, 7);
  EXPECT_EQ(panel.flags, PanelFlag::changed);
  EXPECT_THAT(as_text(screen_data(*input)->carried()), testing::StartsWith("state"));
  show("Saved");
  ASSERT_TRUE(session->shows("Saved"));
  // Finding the block's heading and "Saved" proves that logging worked, so the absence of the
  // password means something.
  EXPECT_THAT(test::read_file(node.data() / "console.log"),
              testing::AllOf(HasSubstr("****Outgoing SDB at "), HasSubstr("Saved"), Not(HasSubstr("hush"))));
}

// The flags of the last answer decide who has a say in leaving: the session refuses, the utility
// is asked, or the operator confirms and the utility is merely told.
TEST_F(ExchangeTest, LeavesAsTheUtilityAllows) {
  show("Stay", PanelFlag::may_not_leave);
  session->command("%EXIT");
  ASSERT_TRUE(session->shows("cannot be left now"));
  // The first Enter closes the notice; the second sends the panel, which gives the utility a new
  // input to answer.
  session->press({"Enter", "Enter"});
  ASSERT_TRUE(next_input());

  show("Ask me", {PanelFlag::may_not_leave, PanelFlag::tell_of_leaving});
  session->command("%EXIT");
  ASSERT_TRUE(next_input());
  EXPECT_EQ(header.SDBFUNC, ScreenFunction::leave_asked);

  show("Tell me", {PanelFlag::tell_of_leaving, PanelFlag::confirm_leaving});
  session->command("%EXIT");
  ASSERT_TRUE(session->confirm());
  ASSERT_TRUE(next_input());
  EXPECT_EQ(header.SDBFUNC, ScreenFunction::left);
  // The view has already been left, so this input is only news and must not be answered.
  EXPECT_FALSE(input->wants_answer());
  EXPECT_TRUE(session->shows(main_menu));
}

TEST_F(ExchangeTest, RefreshesAndLetsTheOperatorBreakAWait) {
  show("Ready");
  session->command("%REFRESH 1");
  ASSERT_TRUE(next_input());
  // No key was pressed: the interval ran out and the session sent the panel by itself.
  EXPECT_EQ(header.SDBKEY, screen_key::none);
  EXPECT_EQ(header.SDBREFR, 1);

  // Ctrl-C has a wait to break only once the session is waiting, so the flag is awaited first.
  ASSERT_TRUE(test::eventually([] { return block()->flags.has(SessionFlag::awaiting_answer); }));
  session->press({"C-c"});
  ASSERT_TRUE(session->shows("stopped waiting"));
  // Answers the input whose wait was given up. The end of the test checks that this text never
  // reaches the screen.
  show("Too late");
  session->press({"F1"});
  ASSERT_TRUE(session->shows("Ctrl-C gave up the wait"));
  session->press({"Escape", "Enter"});
  ASSERT_TRUE(session->shows(main_menu));
  EXPECT_THAT(session->screen(), Not(HasSubstr("Too late")));
}

TEST_F(ExchangeTest, SurvivesBadAnswers) {
  // Expects the complaint and the return to the main menu, then opens TESTVIEW afresh, so that the
  // next case again has an input to answer.
  const auto answers_with = [&](Result complaint, const std::function<void()>& send) {
    send();
    ASSERT_TRUE(session->shows_message(complaint));
    session->press({"Enter"});
    ASSERT_TRUE(session->no_longer_shows("Error") && session->shows(main_menu));
    session->command("TESTVIEW");
    ASSERT_TRUE(next_input());
  };
  for (const bool inserts : {false, true}) {
    answers_with(msg::bad_answer, [&] {
      // Changes the counts in the received message itself and returns it, so that the header
      // claims inserts or panel bytes that do not follow.
      ScreenHeader& claimed = screen_data(*input)->header;
      inserts ? void(claimed.SDBINSCNT = 3) : void(claimed.SDBPDLEN = 5000);
      answer(std::move(input), rc::ok);
    });
  }
  answers_with(rc::screen_not_exchanged, [&] { refuse(std::move(input), rc::not_served); });

  // Shorter and then longer panel data than the definition's.
  for (const std::size_t length : {2, 4000}) {
    // Neither length brings a complaint. The definition is already loaded, so its length check
    // does not run again, and fill_buffers resizes the values to what was returned.
    const std::string data(length, '\0');
    header.SDBPDLEN = length;
    answer_screen(*input, {&header, data.data()});
    session->command("%GO");
    ASSERT_TRUE(next_input());
  }
  // After the buffer has shrunk and grown, a value must still reach its place on the panel, which
  // shows that the fields are bound to the present storage.
  panel.secret = "still bound";
  header.SDBPDLEN = sizeof panel;
  show("");
  EXPECT_TRUE(session->shows("still bound"));
}

// The test itself is the security server.
class LogonTest : public SessionTest {
 protected:
  // The alias leads requests for SECURITY to GUARD, which the test opens itself. The flag is set
  // before a session begins, so that its views are checked from the start.
  void SetUp() override {
    SessionTest::SetUp();
    node.define(
        "[[alias]]\nname = 'SECURITY'\ntarget = 'GUARD'\n[[program]]\nname = 'GUARD'\nprogram = 'puppet'");
    locate_segment<NodeSegment>()->head.flags.set(NodeFlag::security);
    ASSERT_EQ(guard.open("GUARD"), rc::ok);
  }

  // Gives the bytes of the request.
  std::string serves(SecurityFunction function, Result result) const {
    // Each request must be served in the order the session makes it; an empty string means that
    // none came in time.
    Message request = guard.take(test::patience).message;
    if (!request) return {};
    EXPECT_EQ(*request->body<Field<SecurityFunction>>(), function);
    // Copied before the answer, which gives the message away.
    const std::string text(as_text(request->data()));
    // The home view travels back in the body of the logon request; it is the view that the session
    // opens next.
    if (auto* logon = request->body<LogonRequest>()) logon->home_view = "QELIRV04";
    answer(std::move(request), result, 9);
    return text;
  }

  Resource guard;
};

TEST_F(LogonTest, EmbeddedSessionTakesItsLogonFromItsPartnerAlone) {
  node.define("[[session]]\nname = 'JYTMNVCB'");
  Resource partner;
  ASSERT_EQ(partner.open("JYTWRMA2"), rc::ok);
  Session session("JYTMNVCB");
  ASSERT_TRUE(partner.take(test::patience).message);
  // Sent first, yet the guard's first request must name ANNA: a logon from anyone but the partner
  // is passed over.
  self.send("JYTMNVCB.QELNODE", bytes_of(LogonRequest{.user = "STRANGER"}));
  // The function given here is log_off, but the guard is asked for log_on: the session takes the
  // user from its partner, not the function.
  partner.send("JYTMNVCB.QELNODE", bytes_of(LogonRequest{SecurityFunction::log_off, "ANNA"}));
  EXPECT_THAT(serves(SecurityFunction::log_on, rc::ok), HasSubstr("ANNA"));
  EXPECT_EQ(*partner.take(test::patience).message->body<U16>(), rc::ok);
  serves(SecurityFunction::check_access, rc::ok);
  EXPECT_TRUE(session.shows("The node has started"));
  session.hang_up();
  // A hang-up still logs the user off.
  serves(SecurityFunction::log_off, rc::ok);
}

TEST_F(LogonTest, LogsOnAndChecksEveryView) {
  Session session;
  ASSERT_TRUE(session.fill_in("User ID", "anna") && session.fill_in("Password", "sesame"));
  EXPECT_THAT(session.line_with("Password"), HasSubstr("******"));
  session.press({"Enter"});
  // What was typed in small letters arrives in capitals, with the user ID padded to its full
  // length.
  EXPECT_THAT(serves(SecurityFunction::log_on, rc::not_served), HasSubstr("ANNA             SESAME"));
  ASSERT_TRUE(session.shows_message(rc::not_served) && session.fill_in("User ID", "anna"));
  session.press({"Enter"});
  // This result is a warning: it is shown, but the logon counts, and the check of the home view
  // follows.
  serves(SecurityFunction::log_on, rc::password_expires_soon);
  ASSERT_TRUE(session.shows_message(rc::password_expires));
  session.press({"Enter"});
  EXPECT_THAT(serves(SecurityFunction::check_access, rc::ok), HasSubstr("VQELIRV04"));

  session.command("QELOIVMM");
  serves(SecurityFunction::check_access, rc::protected_name);
  ASSERT_TRUE(session.shows_message(msg::view_refused));
  session.press({"Enter"});
  // After the refusal the session enters the earlier view again, and each entry is checked anew.
  serves(SecurityFunction::check_access, rc::ok);
  session.command("%SOFF");
  EXPECT_THAT(serves(SecurityFunction::log_off, rc::ok), HasSubstr("ANNA"));
  ASSERT_TRUE(session.shows("User ID"));
  session.press({"Escape"});
  EXPECT_EQ(session.exit_code(), 0);
}

}  // namespace
}  // namespace qel::oi
