/*
 * Runs the alert handler in a test node and watches it from outside. Each node test stores
 * definitions in QELAHDQ0 or names queues at the start, then raises alerts from a resource of its
 * own, RAISER, and looks for the effects in the printer's file, the text queue, the log or the
 * messages sent to `self`. The handler works on its own time, so an effect is polled for with a
 * limit, not expected at once. One plain test checks serves_on_after without a node.
 */
#include "alerts/qelahr00/alert_handler.h"

#include <cstring>

#include "logging/testing/support.h"
#include "qel/alerts/msg.h"
#include "qel/queues.h"
#include "tests/node/node.h"
#include "tests/session/session.h"

namespace qel::alerts {
namespace {

constexpr std::string_view handler = "QELAHR00.QELNODE";

// The value-initialised record has its action flags off, so each test switches on just what it is
// about. The printer is filled in already: setting print to 1 is enough to print.
AlertHandlerDefinition definition(std::string_view identifier) {
  AlertHandlerDefinition record{};
  record.identifier = identifier;
  record.printer = "PRINTER1.QELNODE";
  record.text_destination = "";
  record.insert_destination = "";
  return record;
}

class Handler : public test::NodeTest {
 protected:
  // Writes the message file for component TST before an alert needs it. In the strings a doubled
  // backslash puts a literal \n into the file as a line break within a message, while a plain \n
  // ends the message.
  void SetUp() override {
    test::NodeTest::SetUp();
    ASSERT_EQ(raiser_.open("RAISER"), rc::ok);
    // The first text begins with the date, time and origin line.
    std::string lines;
    for (int line = 1; line <= 30; ++line)
      lines += "\\nline " + std::to_string(line) + " %" + std::to_string(line % 8 + 2);
    test::write_file(node.data() / "tst.msg",
                     "1234 %1\\nPump %2 of %3 stopped: %4\n1235 %1\\nPump %2 of %3 stopped: %4\n" +
                         ("1236 %1" + lines + "\n"));
  }

  void add(const AlertHandlerDefinition& record) {
    OpenQueue queue(self.name(), "QELAHDQ0.QELNODE");
    ASSERT_EQ(queue.add(bytes_of(record)), rc::ok);
  }

  // The block and its three inserts are one struct because the call gets only the block's address
  // and the inserts follow it. A result of ok does not mean that the handler is done, so callers
  // go on to poll.
  Result raise(std::string_view identifier, std::uint16_t first, std::uint16_t second,
               std::string_view text) {
    struct {
      AlertBlock block;
      AlertInsert inserts[3];
    } alert{};
    alert.block.identifier = identifier;
    alert.block.insert_count = 3;
    alert.inserts[0] = {&first, {"us", sizeof first}};
    alert.inserts[1] = {&second, {"us", sizeof second}};
    alert.inserts[2] = {text.data(), {"az", static_cast<std::uint16_t>(text.size())}};
    Call call = raiser_.call("ALERT.LMDS");
    return QEL_ALERT(&call, &alert.block);
  }

  // An alert as no caller of QEL_ALERT can make it: `count` inserts of two characters each, whose values
  // are `values` and whatever of them arrives.
  Result raise_made(std::string_view identifier, std::uint16_t count, std::uint16_t long_one,
                    std::string_view values) {
    // Lays the bytes out as read_alert expects them: the head, then all `count` forms, then the
    // values without gaps. Nothing makes the lengths in the forms agree with the values, which is
    // the point of this helper.
    std::vector<std::byte> data(sizeof(AlertData) + count * sizeof(AlertInsertForm));
    AlertData head{};
    head.alert.identifier = identifier;
    head.alert.insert_count = count;
    std::memcpy(data.data(), &head, sizeof head);
    for (std::uint16_t index = 0; index < count; ++index) {
      const AlertInsertForm form{"az", index == long_one ? std::uint16_t{500} : std::uint16_t{2}};
      std::memcpy(data.data() + sizeof head + index * sizeof form, &form, sizeof form);
    }
    const ByteView bytes = as_bytes(std::span(values.data(), values.size()));
    data.insert(data.end(), bytes.begin(), bytes.end());
    return raise_bytes(data);
  }

  // Posts the bytes as an alert message directly, without QEL_ALERT, so that a test can send data
  // cut short or at odds with itself.
  Result raise_bytes(ByteView data) {
    Call call = raiser_.call("ALERT.LMDS");
    Message message;
    if (const Result failure = build_message(call, MessageType::alert, data.size(), message)) return failure;
    copy_bytes(message->data(), data);
    return post(call, std::move(message));
  }

  // TST prints, queues and passes the inserts on to the test.
  void add_printing_queueing_and_passing_on() {
    // The definition is for the whole component, so TST1234E finds it only on the handler's second
    // read, after the one for TST1234 has missed.
    AlertHandlerDefinition record = definition("TST     ");
    record.print = 1;
    record.queue_text = 1;
    record.forward_inserts = 1;
    record.insert_destination = own_name();
    add(record);
  }

  // Reads the file anew on each call, which is what lets the tests poll it for text that is still
  // to come.
  std::string printed() const { return test::read_file(node.directory() / "lpt1.txt"); }
  std::string own_name() const { return std::string(self.name().substr(0, self.name().find(' '))); }

  // Raises the alerts, so that the test's own resource is not their origin.
  Resource raiser_;
};

TEST_F(Handler, AnAlertIsPrintedQueuedAndPassedOnWithItsInserts) {
  add_printing_queueing_and_passing_on();

  ASSERT_EQ(raise("TST1234E", 7, 42, "north"), rc::ok);
  ASSERT_TRUE(test::eventually([&] {
    return printed().find("Pump 7 of 42 stopped: north") != std::string::npos;
  })) << printed();
  const std::string text = printed();
  // Lines in the printer's file end with a carriage return, so this takes the first line alone.
  const std::string first_line = text.substr(0, text.find('\r'));
  EXPECT_TRUE(first_line.starts_with("TST1234: ")) << first_line;
  // The raiser's name stands in the first line because %1 carries the origin behind the date and
  // time.
  EXPECT_NE(first_line.find(std::string(raiser_.name().substr(0, raiser_.name().find(' ')))),
            std::string::npos)
      << first_line;

  // The same text, in rows of the alert text queue.
  OpenQueue texts(self.name(), "QELAHTQ0.QELNODE");
  AlertTextRecord entry{};
  ASSERT_TRUE(test::eventually([&] { return texts.next_entry(writable_bytes_of(entry), true) == rc::ok; }));
  const std::string_view rows = as_text(bytes_of(entry));
  EXPECT_EQ(rows.substr(0, first_line.size()), first_line);
  // Each line of the text starts a new row, so the second line is found one row width in, whatever
  // the length of the first. The compared text is 27 characters long.
  EXPECT_EQ(rows.substr(alert_row_width, 27), "Pump 7 of 42 stopped: north");

  // The inserts as they were sent, under the identifier without its severity.
  const Taken taken = self.take(test::patience);
  ASSERT_TRUE(taken.message);
  ASSERT_EQ(taken.message->MSGTYPE, MessageType::alert);
  const std::optional<ReceivedAlert> passed = read_alert(taken.message->data());
  ASSERT_TRUE(passed);
  EXPECT_EQ(passed->identifier.raw(), "TST1234 ");
  ASSERT_EQ(passed->inserts.size(), 3U);
  // The numbers went out as two-byte values and are compared as text here: insert_text can only
  // give 7 if both the type and the bytes came through.
  EXPECT_EQ(insert_text(passed->inserts[0]), "7");
  EXPECT_EQ(insert_text(passed->inserts[1]), "42");
  EXPECT_EQ(passed->inserts[2].value, "north");

  // Raised on demand, it ends when idle.
  EXPECT_TRUE(test::wait_until_ended(handler));
}

TEST_F(Handler, ATextForwardedToTheConsoleIsShownAmongItsAlerts) {
  test::Session console;
  AlertHandlerDefinition record = definition("TST     ");
  // Printing is on only as a signal: once the text is in the printer's file, the forwarding has
  // been done and the console can be looked at.
  record.print = 1;
  record.forward_text = 1;
  record.text_destination = "CONSOLE.QELNODE";
  add(record);
  ASSERT_EQ(raise("TST1234E", 7, 42, "north"), rc::ok);
  // The text goes to the session before it is printed.
  ASSERT_TRUE(test::eventually([&] { return printed().find("stopped: north") != std::string::npos; }));
  console.press({"F6"});
  ASSERT_TRUE(console.shows("Pump 7 of 42 stopped: north"));
  EXPECT_TRUE(console.shows("TST1234: "));
}

TEST_F(Handler, AnAlertOfTwelveInsertsAndThirtyLinesIsServedWithEightAndSixteenRows) {
  add_printing_queueing_and_passing_on();
  // The fourth insert says it runs for 500 bytes: it takes the rest of what arrived.
  ASSERT_EQ(raise_made("TST1236E", 12, 3, "aabbccddeeffgghhiijjkkll"), rc::ok);

  const Taken taken = self.take(test::patience);
  ASSERT_TRUE(taken.message);
  const std::optional<ReceivedAlert> passed = read_alert(taken.message->data());
  ASSERT_TRUE(passed);
  // Twelve were sent and eight are passed on. The first three values take 6 of the 24 characters,
  // so the fourth, which claims 500, gets the remaining 18. The fifth would begin at 506, past the
  // end, so it and those after it are empty.
  ASSERT_EQ(passed->inserts.size(), most_handled_inserts);
  EXPECT_EQ(passed->inserts[2].value, "cc");
  EXPECT_EQ(passed->inserts[3].value, "ddeeffgghhiijjkkll");
  for (std::size_t index = 4; index < most_handled_inserts; ++index)
    EXPECT_EQ(passed->inserts[index].value, "") << index;

  OpenQueue texts(self.name(), "QELAHTQ0.QELNODE");
  AlertTextRecord entry{};
  ASSERT_TRUE(test::eventually([&] { return texts.next_entry(writable_bytes_of(entry), true) == rc::ok; }));
  const std::string_view rows = as_text(bytes_of(entry));
  EXPECT_TRUE(rows.starts_with("TST1236: ")) << rows;
  // Sixteen rows: the first line and fifteen of the thirty; the rest is not queued.
  EXPECT_EQ(rows.substr(15 * alert_row_width, 8), "line 15 ");
  EXPECT_EQ(rows.find("line 16"), std::string_view::npos);
  // The limit of sixteen rows belongs to the queue's record alone: the print has all thirty lines.
  EXPECT_TRUE(test::eventually([&] { return printed().find("line 30") != std::string::npos; })) << printed();

  // It runs on: the next alert is served.
  ASSERT_EQ(raise("TST1234E", 5, 6, "east"), rc::ok);
  EXPECT_TRUE(
      test::eventually([&] { return printed().find("Pump 5 of 6 stopped: east") != std::string::npos; }));
}

TEST_F(Handler, AnAlertThatEndsWithinItsHeadIsLoggedAndTheNextOneServed) {
  AlertHandlerDefinition record = definition("TST     ");
  record.print = 1;
  add(record);
  const AlertData head{};
  // One byte less than the head is the longest data that read_alert refuses outright.
  ASSERT_EQ(raise_bytes(bytes_of(head).first(sizeof head - 1)), rc::ok);
  ASSERT_TRUE(test::gets_logged(self, msg::alert_too_short));
  const LogRecord logged = test::logged(self, msg::alert_too_short).front();
  EXPECT_TRUE(logged.origin.view().starts_with("RAISER.NODEA")) << logged.origin.view();
  EXPECT_NE(logged.text.view().find("RAISER.NODEA"), std::string_view::npos) << logged.text.view();

  // An alert that is too short is only logged. It sets no pending end, so the same handler goes on
  // to serve this one.
  ASSERT_EQ(raise("TST1234E", 1, 2, "after"), rc::ok);
  EXPECT_TRUE(test::eventually([&] { return printed().find("stopped: after") != std::string::npos; }));
}

TEST_F(Handler, NothingGoesBackToItsOriginOrToTheHandlerAndAnUndefinedOneIsLogged) {
  // A definition for one number, with the severity blank: the handler's first read finds it.
  AlertHandlerDefinition record = definition("TST1234 ");
  record.forward_text = 1;
  // The name that alerts are raised to leads to the handler itself, so the text would come
  // straight back. The inserts, below, would go to the raiser. Each is refused for a different
  // reason.
  record.text_destination = "ALERT.LMDS";
  record.forward_inserts = 1;
  record.insert_destination = "RAISER.QELNODE";
  add(record);
  ASSERT_EQ(raise("TST1234E", 1, 2, "x"), rc::ok);
  // Two entries, one for the text and one for the inserts: a refusal of the first does not keep
  // the second from being tried.
  ASSERT_TRUE(test::eventually([&] { return test::logged(self, msg::forward_skipped).size() == 2; }));
  // By the handler, for the alert's origin.
  for (const LogRecord& record : test::logged(self, msg::forward_skipped)) {
    EXPECT_TRUE(record.resource.view().starts_with("QELAHR00.NODEA")) << record.resource.view();
    EXPECT_TRUE(record.origin.view().starts_with("RAISER.NODEA")) << record.origin.view();
  }

  // Neither ZZZ0001 nor ZZZ has a definition, so the read ends in no_such_key, which is not among
  // the results that let the handler serve on.
  ASSERT_EQ(raise("ZZZ0001E", 1, 2, "x"), rc::ok);
  ASSERT_TRUE(test::gets_logged(self, rc::no_such_key));
  // The handler ends after that, and the next alert starts it again.
  EXPECT_TRUE(test::wait_until_ended(handler));
  AlertHandlerDefinition printing = definition("TST     ");
  printing.print = 1;
  add(printing);
  ASSERT_EQ(raise("TST1235E", 3, 4, "south"), rc::ok);
  EXPECT_TRUE(
      test::eventually([&] { return printed().find("Pump 3 of 4 stopped: south") != std::string::npos; }));
}

// Before any alert, the origin of its entries is the resource that started it.
TEST_F(Handler, ADefinitionQueueThatCannotBeOpenedIsLoggedInTheNameOfTheStarter) {
  // Two names of 18 characters each, blanks included: the text queue first, then a definition
  // queue that does not exist. The handler fails on the second name before it tries the first.
  ASSERT_EQ(self.start_resource(handler, "QELAHTQ0.QELNODE  NOSUCHQ0.QELNODE  ", test::patience), rc::ok);
  EXPECT_TRUE(test::wait_until_ended(handler));
  std::vector<LogRecord> records;
  ASSERT_TRUE(test::eventually([&] {
    records = test::log_records(self);
    // The log may hold entries on other matters, so only those about the missing queue are kept
    // before the first is checked.
    std::erase_if(records, [](const LogRecord& record) {
      return !record.destination.view().starts_with("NOSUCHQ0.NODEA");
    });
    return !records.empty();
  }));
  EXPECT_TRUE(records.front().resource.view().starts_with("QELAHR00.NODEA"))
      << records.front().resource.view();
  EXPECT_TRUE(records.front().origin.view().starts_with(own_name())) << records.front().origin.view();
}

// Its handles are forgotten when the queue server starts again: it opens the queues anew.
TEST_F(Handler, AfterARestartOfTheQueueServerTheNextAlertIsStillPrintedAndQueued) {
  AlertHandlerDefinition record = definition("TST     ");
  record.print = 1;
  record.queue_text = 1;
  add(record);
  // Started by command, the handler has no idle limit. It therefore still holds its old handles
  // when the queue server is killed, which is the case to be tested.
  ASSERT_EQ(self.start_resource(handler, "", test::patience), rc::ok);
  ASSERT_EQ(raise("TST1234E", 1, 1, "before"), rc::ok);
  OpenQueue texts(self.name(), "QELAHTQ0.QELNODE");
  std::uint32_t count = 0;
  // Waits until the first text is queued, so that the handles have been used and the count is
  // known to be 1 before the kill.
  ASSERT_TRUE(test::eventually([&] { return texts.count(count) == rc::ok && count == 1; }));
  // An operator has the alert-definition table open too.
  test::Session session;
  ASSERT_TRUE(session.go_to("QELNMV01", "Groups 9 and 10"));
  session.command("%GETNEXT");
  ASSERT_TRUE(session.shows_message(rc::keyed_queue_empty));
  session.press({"Escape"});
  ASSERT_TRUE(session.shows_message(rc::no_previous_page));

  test::kill_resource("QELTQR00");
  ASSERT_TRUE(test::wait_until_started("QELTQR00"));
  // The same answer as before the kill shows that the session, too, gets over the loss of its
  // handle.
  session.command("%GETNEXT");
  EXPECT_TRUE(session.shows_message(rc::keyed_queue_empty));

  // Both the read of the definition and the adding of the text meet a forgotten handle here, and
  // each has to open its own queue again.
  ASSERT_EQ(raise("TST1234E", 2, 2, "after"), rc::ok);
  EXPECT_TRUE(test::eventually([&] { return printed().find("stopped: after") != std::string::npos; }))
      << printed();
  // The test's own handle was lost with the server as well, so the queue is opened afresh. A count
  // of 2 means that the first entry survived and the second was added once.
  OpenQueue again(self.name(), "QELAHTQ0.QELNODE");
  EXPECT_TRUE(test::eventually([&] { return again.count(count) == rc::ok && count == 2; })) << count;
  EXPECT_EQ(self.stop_resource(handler, test::patience), rc::ok);
}

// From the command line, in both modes: qel stop waits for the acknowledgement, and says it has come.
TEST_F(Handler, QelStopIsAcknowledgedStartedOnDemandOrByCommand) {
  AlertHandlerDefinition record = definition("TST     ");
  record.print = 1;
  add(record);
  ASSERT_EQ(raise("TST1234E", 1, 2, "on demand"), rc::ok);
  // The stop is sent only after the print, so that it meets a handler that is running and has
  // served an alert, well within its idle time.
  ASSERT_TRUE(test::eventually([&] { return printed().find("stopped: on demand") != std::string::npos; }));
  const test::CommandResult on_demand = node.qel({"stop", "QELAHR00"});
  EXPECT_EQ(on_demand.exit_code, 0) << on_demand.output;
  EXPECT_TRUE(test::wait_until_ended(handler));

  const test::CommandResult started = node.qel({"start", "QELAHR00"});
  EXPECT_EQ(started.exit_code, 0) << started.output;
  ASSERT_TRUE(test::wait_until_started(handler));
  ASSERT_EQ(raise("TST1234E", 3, 4, "by command"), rc::ok);
  ASSERT_TRUE(test::eventually([&] { return printed().find("stopped: by command") != std::string::npos; }));
  const test::CommandResult by_command = node.qel({"stop", "QELAHR00"});
  EXPECT_EQ(by_command.exit_code, 0) << by_command.output;
  EXPECT_TRUE(test::wait_until_ended(handler));
}

// Covers the whole list of results that let the handler go on, and some that do not, most of which
// would be hard to bring about in a running node.
TEST(ReadFailures, SomeLetTheHandlerServeTheNextAlertAndOthersEndIt) {
  for (const Result passing :
       {rc::stop_not_allowed, rc::not_taking_messages, rc::wrong_kind, rc::partner_not_started, rc::stopping,
        rc::unknown_destination, rc::not_running, rc::queue_not_open, rc::queue_user_gone}) {
    EXPECT_TRUE(serves_on_after(passing)) << passing;
  }
  // The first two are what the handler gets when neither of its keys has a definition.
  for (const Result ending : {rc::no_such_key, rc::keyed_queue_empty, rc::cancelled})
    EXPECT_FALSE(serves_on_after(ending)) << ending;
}

// Stops a handler that has not served an alert: the stop has to be taken while it waits without a
// limit.
TEST_F(Handler, StartedByCommandItWaitsUntilItIsStopped) {
  EXPECT_EQ(self.start_resource(handler, "", test::patience), rc::ok);
  EXPECT_EQ(self.stop_resource(handler, test::patience), rc::ok);
  EXPECT_TRUE(test::wait_until_ended(handler));
}

}  // namespace
}  // namespace qel::alerts
