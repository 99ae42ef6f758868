// The log and the trace as an operator sees them, at a real terminal.
#include "tests/session/session.h"

#include "logging/testing/support.h"

namespace qel::logging {
namespace {

constexpr std::uint16_t entry_with_insert = 183;  // "%1 did not stop in time and was ended."

// Both tests run on a node with this one definition: the first depends on the log level, the
// second on the trace of WATCHED at the point 'queued'.
class AtATerminal : public test::LoggingTest {
 protected:
  void prepare() override {
    LoggingTest::prepare();
    node.define("message_queue = [{name = 'WATCHED', trace = ['queued']}]\nlogger = {log_level = 'W'}");
  }

  // The records are thrown away; log_records() is called for its exchanges with the logger, so
  // that the entry is in the log file before the next step, such as restart().
  void log(LogClass log_class, std::string insert) {
    self.log(op::none, entry_with_insert, {.log_class = log_class, .inserts = {std::move(insert)}});
    test::log_records(self);
  }
};

TEST_F(AtATerminal, TheLogIsBrowsedAndPrintedAndGoesOnAfterARestart) {
  log(LogClass::error, "OVEN");
  restart();
  log(LogClass::warning, "PRESS");
  // Below log_level 'W', so this entry is not kept and PRESS stays the newest record, as the first
  // screen expects.
  log(LogClass::information, "MIXER");

  test::Session session;
  ASSERT_TRUE(session.go_to("QELBLV01", "PRESS did not stop in time and was ended."));
  ASSERT_TRUE(session.shows_message(rc::at_newest_record));
  // Goes one record back, to the entry from before the restart. The last letter of the identifier
  // is the class: E for OVEN, W for PRESS.
  session.press({"F7"});
  ASSERT_TRUE(session.shows("VOM0183E"));
  session.command("%BOTTOM");
  ASSERT_TRUE(session.shows("VOM0183W"));
  session.command("%TOP");
  ASSERT_TRUE(session.shows_message(rc::at_oldest_record));

  session.command("%PRINT");
  ASSERT_TRUE(session.fill_in("Printer", test::first_printer));
  session.press({"Enter"});
  ASSERT_TRUE(session.shows_message(rc::listing_started));
  ASSERT_TRUE(gets_printed("PRESS did not stop"));
  // The listing runs from oldest to newest. If OVEN were missing, find() would give npos, the
  // largest value, and the check would fail too.
  EXPECT_LT(printed().find("OVEN did not stop"), printed().find("PRESS did not stop"));
}

TEST_F(AtATerminal, TracedMessagesAreListedAndLookedInto) {
  for (const char* text : {"......first", "......second"})
    ASSERT_EQ(self.send("WATCHED.QELNODE", text_bytes(text)), rc::ok);
  // Trace records are written some time after send() returns. Block and request are made anew in
  // each round, so that index 2 can only come from the latest answer.
  ASSERT_TRUE(test::eventually([this] {
    TraceUtilityRequest request{.action = TraceAction::read_page};
    Call block = self.call("QELSTUR0.QELNODE", test::patience);
    return QEL_TRACE_UTIL(&block, &request) == rc::at_newest_record && request.index == 2;
  }));

  test::Session session;
  ASSERT_TRUE(session.go_to("QELSTV01", "TESTER.NODEA"));
  session.press({"F2"});
  ASSERT_TRUE(session.shows("Destination  . . .  WATCHED.NODEA"));
  session.press({"Escape"});
  ASSERT_TRUE(session.shows("Enter on a record"));
  session.press({"Down", "Enter"});
  ASSERT_TRUE(session.shows("second"));
}

}  // namespace
}  // namespace qel::logging
