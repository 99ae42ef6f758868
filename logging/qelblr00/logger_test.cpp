/*
 * Tests the base logger from outside, as a running program of a test node. Entries reach it
 * through the log calls, through QEL_BASELOG or as raw messages, and the tests then look at the
 * records in the log file, the printed output, or the messages that come back to the test program.
 * Settings are changed with node.define, in some tests while the logger runs. Expected texts are
 * built from message 181, whose two inserts show which entry a record came from.
 */
#include <gmock/gmock.h>

#include "logging/testing/support.h"
#include "qel/alert_request.h"

namespace qel::test {
namespace {

using testing::HasSubstr;

constexpr std::uint16_t with_two_inserts = 181;  // "%1 could not be started (%2)."
constexpr std::uint16_t without_text = 9990;

class Logger : public LoggingTest {
 protected:
  // The second insert is fixed, so "lost" gives the text "lost could not be started (why)."
  void log(LogClass log_class, std::string text) {
    self.log(MessageType::start, with_two_inserts, {.log_class = log_class, .inserts = {text, "why"}});
  }

  // The class and first insert of each such record.
  std::string summary() {
    // The class is the recorded one, which may differ from the one sent: "Ex " is an entry "x"
    // that was written as an error.
    std::string seen;
    for (const LogRecord& record : logged(self, with_two_inserts)) {
      seen +=
          record.log_class + std::string(record.text.view().substr(0, record.text.view().find(' '))) + " ";
    }
    return seen;
  }

  // Bypasses the log calls, so that data of a wrong length or content reach the logger as they
  // are.
  void send(MessageType type, std::string_view data) {
    Message message = new_message(type, self.name(), system_name::logger, text_bytes(data));
    ASSERT_EQ(deliver(message), rc::ok);
  }
};

TEST_F(Logger, AnEntryBecomesARecordWithItsTexts) {
  EXPECT_EQ(logged(self, 191).at(0).text, "Node NODEA has started.");
  self.log(MessageType::tq_read, with_two_inserts,
           {LogClass::warning, "FROM.QELNODE", "TO.NODEB", 42, {"two\nlines  ", std::uint16_t{651}}});
  // A record is read here as lines of 80 characters: identifier, time, nodes and operation, then
  // the names and the number, then the text.
  const LogRecord record = logged(self, with_two_inserts).at(0);
  const std::string_view lines = as_text(bytes_of(record));
  EXPECT_THAT(std::string(lines.substr(0, 80)),
              testing::MatchesRegex("VOM0181W ..[-/]..[-/].. ..:..:.. NODEA    NODEA    Read record +"));
  EXPECT_EQ(significant(lines.substr(80, 80)), "TESTER.NODEA      FROM.NODEA        TO.NODEB          00042");
  // The line break in the first insert has become a blank and its trailing blanks are gone; the
  // number 651 was replaced by that message's text.
  EXPECT_EQ(record.text, "two lines could not be started (forwarding level).");
}

TEST_F(Logger, TheLevelsChooseWhatIsWrittenAndPrinted) {
  node.define("[logger]\nlog_level = 'W'\nprint_level = 'I'\nprinting = true\nprinter = 'FIRST'");
  for (const char letter : {'E', 'W', 'N', 'X', 'I'})
    log(LogClass(letter), std::string(1, std::tolower(letter)));
  EXPECT_EQ(summary(), "Ee Ww Ex ");
  // "i" is sent last, so once it has been printed, a wrongly printed "n" or "x" would be there
  // too.
  ASSERT_TRUE(gets_printed("i could not"));
  EXPECT_THAT(printed(), testing::Not(testing::AnyOf(HasSubstr("n could not"), HasSubstr("x could not"))));
}

TEST_F(Logger, APrinterThatFailsIsReportedOnceAndSoIsItsReturn) {
  ASSERT_EQ(self.stop_resource(first_printer, patience), rc::ok);
  node.define("[logger]\nprinting = true\nprinter = 'FIRST'");
  // Three failures in a row give one report, because only a change of the printer's state is
  // reported; the same goes for the three successes below.
  for (int i = 0; i < 3; ++i) log(LogClass::error, "lost");
  EXPECT_EQ(logged(self, 560).size(), 1U);
  ASSERT_EQ(self.start_resource(first_printer, "", patience), rc::ok);
  for (int i = 0; i < 3; ++i) log(LogClass::error, "found");
  EXPECT_EQ(logged(self, 565).size(), 1U);
  EXPECT_TRUE(gets_printed("found could not"));
}

TEST_F(Logger, MissingTextsAreReportedButNotThoseOfTheReports) {
  // Operation, message and insert all lack a text, which gives one report each: 596, 597 and 598.
  // The record shows the bare identifiers instead.
  self.log(without_text, without_text, {.inserts = {without_text}});
  const LogRecord record = logged(self, without_text).at(0);
  EXPECT_EQ(record.operation, "VOM9990");
  EXPECT_EQ(record.text, "VOM9990E");
  for (const int report : {596, 597, 598}) EXPECT_EQ(logged(self, report).size(), 1U) << report;

  // This file has text 1 alone, enough to find the prefix FEW but without message 181 or the
  // logger's own reports.
  write_file(node.data() / "few.msg", "1 FEW0001: The only text.\n");
  node.define("[logger]\nmessage_file = 'few.msg'");
  restart();
  // Counted after the restart, since the log still holds the report from the first half of the
  // test.
  const std::size_t reports = logged(self, 597).size();
  log(LogClass::error, "x");
  // One more and not two: the report 597 has no text in this file either, and that is not reported
  // again.
  EXPECT_EQ(logged(self, 597).size(), reports + 1);
  EXPECT_EQ(log_records(self).back().text, "FEW0597E");
}

TEST_F(Logger, EntriesMayBringTheirOwnMessageFile) {
  write_file(node.data() / "app.msg", "1 an insert\n7 APP0007: Mixing\n12 APP0012: Tank %1 has %2.\n");
  // The class "?" is no class, so the record gets E and one report 576. Operation 7 and insert 1
  // come from the same file as the message, and the directory may be given with a backslash,
  // without one or not at all.
  BaseLogRequest request{.resource = "MIXER.QELNODE",
                         .log_class = LogClass('?'),
                         .operation = 7,
                         .message = 12,
                         .insert_count = 2,
                         .message_file = {"APP.MSG", "C:"},
                         .operation_file = {"APP.MSG", "C:\\"},
                         .insert_file = {"APP.MSG", ""},
                         .inserts = {Insert::text("T1"), Insert::message(1)}};
  Call block = self.call(system_name::logger);
  ASSERT_EQ(QEL_BASELOG(&block, &request), rc::ok);
  const IdentifiedLogEntryData identified{.component = "APP",
                                          .digits = "0012",
                                          .log_class = LogClass::warning,
                                          .file_name_length = 7,
                                          .file_name = "APP.MSGjunk"};
  send(MessageType::identified_log_entry, as_text(bytes_of(identified)));

  const auto records = logged(self, 12);
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(as_text(bytes_of(records[0])).substr(0, 8), "APP0012E");
  EXPECT_EQ(records[0].operation, "Mixing");
  EXPECT_EQ(records[0].text, "Tank T1 has an insert.");
  EXPECT_EQ(records[1].text, "Tank  has .");
  EXPECT_EQ(records[1].number, "00000");
  EXPECT_EQ(logged(self, 576).size(), 1U);

  // "APPMSG" fails because it has no dot, "NONE.MSG" because no text can be had from it. Both
  // requests come back with the reason in MSGRC, and neither leaves a record.
  for (const auto& [file, failure] : {std::pair{"APPMSG", 593}, {"NONE.MSG", 597}}) {
    request.message_file.name = file;
    ASSERT_EQ(QEL_BASELOG(&block, &request), rc::ok);
    const Taken answer = self.take(patience, system_name::logger);
    ASSERT_TRUE(answer.message);
    EXPECT_EQ(answer.message->MSGRC, failure);
  }
  EXPECT_EQ(logged(self, 12).size(), 2U);
}

TEST_F(Logger, NoCutOrOverstatedEntryHarmsIt) {
  const pid_t process = process_of(system_name::logger);
  // Claims 60000 inserts but carries two, in 11 bytes behind the fixed part.
  std::string entry(as_text(bytes_of(
      LogEntryData{.message = with_two_inserts, .log_class = LogClass::error, .insert_count = 60000})));
  entry.append("\x0A\0text\0\x0B\0\x01\0", 11);
  // Runs from one byte too few up to the whole entry, which makes 13 messages. The first is
  // dropped and the other 12 are recorded, wherever the inserts are cut, hence the 12 below.
  for (std::size_t length = sizeof(LogEntryData) - 1; length <= entry.size(); ++length) {
    send(MessageType::log_entry, entry.substr(0, length));
  }
  for (const MessageType type :
       {MessageType::log_record, MessageType::base_log, MessageType::identified_log_entry}) {
    send(type, "short");
    send(type, std::string(300, '\xFF'));
  }
  EXPECT_EQ(logged(self, with_two_inserts).size(), 12U);
  // The same process as before shows that no message made the logger end and start again.
  EXPECT_EQ(process_of(system_name::logger), process);
}

TEST_F(Logger, OnlyTheNodeStopsItAndAfterAKillItGoesOnCopying) {
  EXPECT_EQ(self.stop_resource(system_name::logger, patience), rc::stop_not_allowed);
  // Makes the test program the remote logger, so that the copies arrive in its own queue.
  node.define("[logger]\nremote_logger = 'TESTER'");
  kill_resource(system_name::logger);
  log(LogClass::error, "after");
  // Other messages may come first; each try takes one and drops it unless it is the copy.
  EXPECT_TRUE(eventually([&] {
    const Taken copy = self.take(no_wait);
    return copy.message && copy.message->MSGTYPE == MessageType::log_record &&
           copy.message->body<LogRecord>()->text.view().starts_with("after");
  }));
  EXPECT_EQ(summary(), "Eafter ");
}

TEST_F(Logger, AdmittedEntriesGoToTheFirstUsableDestinationAsAlertRequests) {
  // NOBODY cannot be used, so the alert has to go to the second name.
  node.define(
      "[network_management]\nforwarding_level = 'W'\nfirst_destination = 'NOBODY'\nsecond_destination = "
      "'TESTER'");
  // Neither this entry nor the next may arrive: level W does not admit information, and 3002 is
  // one of the messages that are not forwarded.
  log(LogClass::information, "not admitted");
  self.log(op::none, 3002);
  std::vector<LogInsert> inserts{"tank", std::uint16_t{651}};
  // The remaining inserts overfill the text area, so the request is sent at its full length; the
  // texts at its start must still be whole.
  inserts.resize(most_inserts, std::string(200, 'x'));
  self.log(op::none, with_two_inserts, {LogClass::warning, "FROM.QELNODE", "TO.NODEB", 42, inserts});

  const Taken taken = self.take(patience);
  ASSERT_TRUE(taken.message);
  AlertRequest alert;
  ASSERT_EQ(copy_bytes(writable_bytes_of(alert), taken.message->data()), sizeof alert - 1);
  EXPECT_EQ(alert.alert_number, with_two_inserts);
  EXPECT_EQ(alert.second_number, 42);
  EXPECT_EQ(alert.names[0], "TO.NODEB");
  EXPECT_EQ(alert.names[2], "TESTER.NODEA");
  EXPECT_EQ(alert.texts[1].kind, 651);
  EXPECT_EQ(alert.text_area.raw().substr(alert.texts[1].offset, alert.texts[1].length), "forwarding level");
  EXPECT_EQ(alert.check_byte, check_byte_of(alert.moment));
  // Only the last entry got as far as the destinations, so NOBODY is reported once.
  EXPECT_EQ(logged(self, 3001).size(), 1U);

  // The template made for this length must describe exactly as many bytes as were sent, with the
  // alignment that the sender used.
  const Template layout = NM_ALERT_TMPL(taken.message->data().size());
  TemplateOptions options = layout.options();
  options.aligned = 1;
  ASSERT_EQ(QEL_GET_TBUF_SIZE(&options, Direction::encode, nullptr, nullptr), rc::ok);
  EXPECT_EQ(options.produced, taken.message->data().size());
}

}  // namespace
}  // namespace qel::test
