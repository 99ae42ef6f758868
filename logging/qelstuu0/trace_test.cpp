// Real traffic, from the core's trace points through the trace resource and its files to the trace screen.
#include <gmock/gmock.h>

#include "logging/qelstuu0/trace_screen.h"
#include "logging/testing/support.h"
#include "qel/control_block_utility.h"
#include "qel/exceptions.h"
#include "qel/record_files.h"
#include "qel/sql.h"
#include "qel/transaction.h"
#include "runtime/kernel/directory.h"

namespace qel::logging {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr std::string_view watched = "WATCHED.QELNODE";

class Trace : public test::LoggingTest {
 protected:
  void prepare() override {
    LoggingTest::prepare();
    node.define(R"(
      message_queue = [{name = "WATCHED", trace = ["queued"]}]
      record_file = [{name = "first.vqf", slots = 10, largest_record = 512, kind = 6},
                     {name = "second.vqf", slots = 10, largest_record = 512, kind = 6}]
      trace = {files = ["first.vqf", "second.vqf"], warning_percentage = 50}
    )");
  }

  // Each is recorded by a process of its own, since the trace resource ends in every pause.
  void send(int count) {
    while (count-- > 0) trace(MessageType::data, self.name(), "message " + std::to_string(sent++));
  }

  void trace(MessageType type, std::string_view sender, std::string_view data) {
    Message message = new_message(type, sender, watched, text_bytes(data));
    ASSERT_EQ(deliver(message), rc::ok);
    const kernel::EntryState& tracer = *test::find_resource(system_name::tracer)->state;
    ASSERT_TRUE(test::eventually([&] { return tracer.queue_length == 0; }));
    ASSERT_TRUE(test::wait_until_ended(system_name::tracer));
  }

  std::size_t times_logged(std::uint16_t message) { return test::logged(self, message).size(); }

  std::string captured_text() const {
    std::string text;
    for (const auto& line : view.panel.RESTTEXT.lines) text += line.raw();
    return text;
  }

  test::View<TracePanel, TraceScreenState> view{self, "QELSTUU0.QELNODE", trace_view, list_panel};
  int sent = 0;
};

TEST_F(Trace, TheFilesAreFilledInTurn) {
  send(10);
  EXPECT_EQ(times_logged(526), 1U);
  EXPECT_EQ(times_logged(527), 0U);
  send(1);
  EXPECT_EQ(times_logged(527), 1U);
  StoredRecord options{.key = "35"};
  ASSERT_EQ(RecordFile("qelcbf00.vqf", self.name()).read(options), rc::ok);
  EXPECT_EQ(options.as<TraceSegment>().current_file, 1);
  EXPECT_EQ(view.open(), rc::at_newest_record);
  EXPECT_EQ(view.panel.FILENAME, "second.vqf");

  node.define("[trace]\nfiles = ['qelcbf01.vqf', 'second.vqf']");
  send(10);
  EXPECT_EQ(times_logged(526), 2U);
  EXPECT_EQ(times_logged(533), 1U);
  EXPECT_THAT(test::logged(self, rc::not_a_trace_file).at(0).text.str(), HasSubstr("qelcbf01.vqf"));
}

TEST_F(Trace, TheScreenPagesAndMovesItsColumns) {
  EXPECT_EQ(view.open(), rc::file_is_empty);
  EXPECT_EQ(view.command("%RIGHT"), rc::file_is_empty);
  send(10);
  const struct {
    std::string_view command;
    int shown, first_index, column;
  } steps[] = {{"%BOTTOM", 570, 4, 0},   {"%FORWARD", 570, 4, 0}, {"%BACK", 571, 0, 0},
               {"%RIGHT", 0, 0, 4},      {"%LEFT", 529, 0, 0},    {"%GORWA", 0, 0, 90},
               {"%FORWARD", 570, 4, 90}, {"%TOP", 571, 0, 90}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.command);
    EXPECT_EQ(view.command(step.command), step.shown);
    EXPECT_EQ(view.panel.INDEXES.lines[0], step.first_index);
    EXPECT_EQ(shown_column(view.panel), step.column);
  }
  EXPECT_THAT(view.panel.DRMTEXT.lines[5].str(), testing::EndsWith("TESTER.NODEA"));
  EXPECT_THAT(view.panel.RULER.str(), testing::StartsWith("90........95........100"));
  shown_column(view.panel) = 174;
  EXPECT_EQ(view.command("%RIGHT"), 530);
  EXPECT_EQ(shown_column(view.panel), 176);

  view.panel.FILENAME = "qelcbf01.vqf";
  EXPECT_EQ(view.command("%GETREST"), rc::not_a_trace_file);
  EXPECT_EQ(view.command("%TOP"), rc::not_a_trace_file);
  EXPECT_TRUE(view.panel.DRM.lines[0].blank());
}

TEST_F(Trace, OneRecordIsShownAndTheFileIsPrinted) {
  send(3);
  view.open();
  view.header.SDBCROW = 2;
  ASSERT_EQ(view.command("%HDR"), rc::ok);
  EXPECT_EQ(view.header.SDBPTBL, header_panel);
  EXPECT_EQ(view.panel.SENDER, "TESTER.NODEA");
  EXPECT_EQ(view.panel.DESTIN, "WATCHED.NODEA");
  EXPECT_EQ(view.panel.MSGTYPE, MessageType::data);
  EXPECT_EQ(view.panel.HDRINDEX, 2);
  view.escape();

  view.header.SDBCFLD = "DRM";
  view.header.SDBCROW = 3;
  EXPECT_EQ(view.enter(), rc::function_not_valid);
  view.header.SDBCROW = 1;
  ASSERT_EQ(view.enter(), rc::ok);
  EXPECT_THAT(captured_text(), HasSubstr("message 1"));
  view.enter();
  EXPECT_EQ(view.header.SDBPTBL, list_panel);

  view.command("%PRINT");
  view.panel.PRNTRSNM = test::first_printer;
  EXPECT_EQ(view.enter(), rc::ok);
  ASSERT_TRUE(gets_printed("Record 0002 Trace point:  queued\r\nFrom: TESTER.NODEA       To: WATCHED.NODEA"));
  EXPECT_THAT(printed(), HasSubstr("Trace file: first.vqf"));
}

TEST_F(Trace, TheRunningTraceIsPrintedAndShowsNoPassword) {
  node.define("[trace]\nprinting = true\nprinter = 'FIRST'");
  trace(MessageType::security, self.name(), "..SECRET");
  trace(MessageType::screen_input, "QELSCUW0.QELNODE", std::string(sizeof(ScreenHeader) + 4, '-') + "SECRET");
  const NetworkNameDefinition partner{.id = {.head = {Kind::network_name}}, .password = "SECRET"};
  trace(MessageType::control_block_utility, self.name(),
        std::string(as_text(bytes_of(ControlBlockCommand()))).append(as_text(bytes_of(partner))));
  sql::SqlHeader statement;
  std::memcpy(statement.second_name.bytes, "SECRET..", 8);
  trace(sql::request::connect, "QELDBR00.QELNODE", std::string(as_text(bytes_of(statement))).substr(4));
  transaction::TransactionHeader transaction{};
  std::memcpy(transaction.scrambled_field.bytes, "SECRET...", 9);
  const std::string request = std::string(as_text(bytes_of(transaction))).substr(4);
  trace(transaction::transaction_request, self.name(), request);
  trace(answer_to(transaction::transaction_request), "TXSERVER.QELNODE", request);
  trace(MessageType::data, self.name(), "PUBLIC");
  ASSERT_TRUE(gets_printed("PUBLIC*"));
  EXPECT_THAT(printed(), Not(HasSubstr("SECR")));
  for (const auto& file : std::filesystem::directory_iterator(node.data())) {
    if (file.is_regular_file()) {
      EXPECT_EQ(test::read_file(file).find("SECRET"), std::string::npos) << file;
    }
  }
}

TEST_F(Trace, RequestsAreDroppedWhileTheDestinationNodeIsAway) {
  node.define("[trace]\ndestination = 'NODE10'");
  const auto report = [this](ExceptionEvent event, std::string_view subject) {
    ASSERT_EQ(report_exception(self.name(), ExceptionClass::node, event, subject), rc::ok);
  };
  report(ExceptionEvent::failed, "NODE1");
  report(ExceptionEvent::failed, "NODE10");
  ASSERT_TRUE(test::gets_logged(self, 535));
  send(2);
  EXPECT_EQ(test::logged(self, 535).at(0).text, "Tracing is suspended: node NODE10 has gone.");
  EXPECT_EQ(times_logged(rc::unknown_destination), 0U);
  report(ExceptionEvent::back, "NODE10");
  ASSERT_TRUE(test::gets_logged(self, 536));
  send(1);
  EXPECT_EQ(times_logged(rc::unknown_destination), 1U);
}

TEST_F(Trace, AForwardedRequestIsCheckedAgainstWhatArrived) {
  const Message traced = new_message(MessageType::data, "FAR.NODEB", "AWAY.NODEB", text_bytes("from afar"));
  const TraceRequestData head{.point = TracePoint::taken, .length = UINT32_MAX};
  const auto whole = [](const Message& message) {
    return std::string(reinterpret_cast<const char*>(message.get()), message->MSGLEN);
  };
  const std::string request =
      whole(new_message(MessageType::trace, "FAR.NODEB", system_name::tracer,
                        text_bytes(std::string(as_text(bytes_of(head))) + whole(traced))));
  for (const std::size_t length : {std::size_t{50}, request.size() - 1, request.size()}) {
    ASSERT_EQ(self.send(system_name::tracer, text_bytes(request.substr(0, length))), rc::ok);
  }
  ASSERT_TRUE(test::eventually([&] { return view.open() == rc::at_newest_record; }));
  EXPECT_EQ(times_logged(rc::bad_argument), 2U);
  view.command("%HDR");
  EXPECT_EQ(view.panel.SENDER, "FAR.NODEB");
  EXPECT_EQ(view.panel.CAPTURED, traced->MSGLEN);
}

}  // namespace
}  // namespace qel::logging
