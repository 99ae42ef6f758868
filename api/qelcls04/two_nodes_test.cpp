// A client on one node and the database server on another.
#include <gmock/gmock.h>

#include <map>

#include "api/qelcls04/test_support.h"
#include "api/qelcls04/transfer.h"
#include "logging/trace_file/trace_file.h"
#include "qel/exceptions.h"
#include "qel/log_utilities.h"
#include "qel/sql.h"
#include "qel/sql/msg.h"
#include "runtime/kernel/directory.h"
#include "tests/network/network.h"

namespace qel::sql {
namespace {

using test::patience;

using namespace test_support;

// Runs clients and the database server on two nodes that know each other as partners, and checks
// statements, status requests, failures and malformed requests across the link. The base fixture
// joins the nodes and starts the second one; derived fixtures change only the configuration text
// it asks for, first so that each node takes the other for an unlike one, then so that the
// server's node also traces. Most work goes from the first node to a server on NODEB, but the
// failure test turns this round, so that the node that crashes is the client's.
class TwoNodes : public test::NodeTest {
 protected:
  virtual std::string partner_fields() const { return {}; }
  virtual std::string server_node_fields() const { return {}; }

  void prepare() override {
    test::put_on_network(node, test::partner("NODEB", partner_fields()));
    test::put_on_network(other, test::partner("NODEA", partner_fields()));
    // Added definitions have to be in place before the node starts on the next line.
    if (const std::string more = server_node_fields(); !more.empty()) other.define(more);
    other.start();
  }

  test::Node other{"NODEB"};
};

TEST_F(TwoNodes, StatementsRunOnTheOtherNodesServer) {
  Call call = self.call("QELDBR00.NODEB", patience);
  CommunicationArea area;
  Statement statement;
  statement.communication = &area;
  ASSERT_EQ(QEL_DB_CONNECT(&call, &statement), rc::ok);
  ASSERT_NE(statement.handle, 0u);
  statement.text = "CREATE TABLE T (V VARCHAR(10), I INTEGER)";
  ASSERT_EQ(QEL_DB_CREATE_TABLE(&call, &statement), rc::ok) << area.message.view();

  // The entries must follow the head without a gap, because the descriptor is passed by its head
  // alone. The values may lie elsewhere, as each entry of an input descriptor points to its own.
  struct {
    SqlDescriptor head;
    DescriptorEntry entries[2];
    struct {
      U16 length;
      char text[10];
    } varying;
    I32 number;
    I16 indicator;
  } row;
  row.head.used = row.head.provided = 2;
  row.entries[0] = {.type = type::varchar, .length = 10, .data = &row.varying};
  row.entries[1] = {
      .type = type::integer + type::nullable, .length = 4, .data = &row.number, .indicator = &row.indicator};
  row.varying.length = 4;
  std::memcpy(row.varying.text, "NEAR", 4);
  row.number = -5;
  statement.input = &row.head;
  statement.text = "INSERT INTO T VALUES (?, ?)";
  ASSERT_EQ(QEL_DB_INSERT(&call, &statement), rc::ok) << area.message.view();
  statement.input = nullptr;
  ASSERT_EQ(QEL_DB_COMMIT(&call, &statement), rc::ok);

  ResultControl control;
  std::byte buffer[62];
  control.buffer = buffer;
  control.buffer_size = sizeof buffer;
  control.rows_wanted = 1;
  statement.result = &control;
  statement.cursor = 1;
  statement.text = "SELECT V, I FROM T";
  // The answer does not fit the buffer, but it is kept: the same call in collect mode below
  // fetches it into the larger one.
  ASSERT_EQ(QEL_DB_SELECT(&call, &statement), rc::buffer_too_small);
  std::byte large[200];
  control.buffer = large;
  control.buffer_size = sizeof large;
  control.mode = ResultMode::collect;
  ASSERT_EQ(QEL_DB_SELECT(&call, &statement), rc::ok);
  // The table's only row and the end of the result arrive in the same answer, so the code already
  // reports the end while row_count is 1.
  EXPECT_EQ(area.sql_code, no_more_rows);
  ASSERT_EQ(control.row_count, 1);
  const auto& descriptor = *reinterpret_cast<const SqlDescriptor*>(large);
  ASSERT_EQ(descriptor.used, 2);
  // Two offsets are added up here: first_row counts from the start of the buffer, and an entry's
  // data counts from the start of the row. In an answer the entries hold no addresses.
  const std::byte* first = large + control.first_row;
  U16 length;
  // Copied out rather than read in place, so that nothing depends on how the row is aligned in the
  // byte buffer.
  std::memcpy(&length, first + descriptor.entries()[0].data.value(), 2);
  EXPECT_EQ(
      std::string(reinterpret_cast<const char*>(first) + descriptor.entries()[0].data.value() + 2, length),
      "NEAR");
  I32 number;
  std::memcpy(&number, first + descriptor.entries()[1].data.value(), 4);
  EXPECT_EQ(number, -5);
  ASSERT_EQ(QEL_DB_DISCONNECT(&call, &statement), rc::ok);
  EXPECT_EQ(statement.handle, 0u);
}

TEST_F(TwoNodes, AClientOnAnotherNodeThatFailsLosesItsConnectionAndItsWork) {
  constexpr const char* near_server = "QELDBR00.NODEA";
  Client local(self, patience, near_server);
  make_table(local);
  const auto insert = [&local] { return local.run(QEL_DB_INSERT, "INSERT INTO T (I) VALUES (3)"); };
  test::Signal written, again;
  test::Child far = other.run([&] {
    Resource resource;
    ASSERT_EQ(resource.open("FAR"), rc::ok);
    for (const int value : {1, 2}) {
      // The client lives for one round of the loop, so the wait has to stand inside it: the insert
      // must still be uncommitted and the connection open when the failure is reported.
      Client client(resource, patience, near_server);
      const std::string text = "INSERT INTO T (I) VALUES (" + std::to_string(value) + ")";
      ASSERT_EQ(client.run(QEL_DB_INSERT, text.c_str()), rc::ok) << client.area.message.view();
      written.post();
      // The signal is posted only once. In the second round the child is therefore still waiting
      // here, with its work open, when its node crashes.
      ASSERT_TRUE(again.wait());
    }
    test::wait_to_be_killed();
  });
  const auto notify = [this](ExceptionClass what, std::string_view subject) {
    Call call = self.call(near_server);
    const std::string name(subject);
    const ExceptionRecord record{
        .exception_class = what, .event = ExceptionEvent::failed, .subject = name.c_str()};
    ASSERT_EQ(QEL_NOTIFY(&call, &record), rc::ok);
  };

  // The failure of the far client's process, as the exception resource tells it.
  ASSERT_TRUE(written.wait());
  EXPECT_EQ(insert(), msg::sql_error);
  EXPECT_EQ(local.code(), -5) << "the far client's unit of work holds the database";
  // Neither this name without a node nor the server's own node is the far client, so these two
  // notices must not cost the local client its connection. Only the third names the process whose
  // work is to be undone.
  notify(ExceptionClass::process, std::string(self.name()));
  notify(ExceptionClass::node, "NODEA");
  notify(ExceptionClass::process, "FAR.NODEB");
  // The server may act on the notice after the call has returned, so the insert is tried until the
  // far unit of work is gone. Refused attempts add no row, and the first accepted one ends the
  // loop.
  EXPECT_TRUE(test::eventually([&] { return insert() == rc::ok; }));
  // Besides proving the connection, the commit is needed for the second round: an open unit of
  // work here would hold the database against the far client's next insert.
  ASSERT_EQ(local.run(QEL_DB_COMMIT), rc::ok) << "the local connection was left alone";

  // The far client's node fails: its transport's sessions break.
  again.post();
  ASSERT_TRUE(written.wait());
  EXPECT_EQ(insert(), msg::sql_error);
  other.crash();
  far.kill();
  EXPECT_TRUE(test::eventually([&] { return insert() == rc::ok; }));
  ASSERT_EQ(local.run(QEL_DB_COMMIT), rc::ok);
  // Both far inserts, 1 and 2, were undone. Each round left one local row with the value 3, which
  // makes 3 + 2 = 5.
  EXPECT_EQ(count_rows(local), 5) << "three rows of T and two of the local client's";
}

// Each node takes the other for one of another representation, so that everything travels in the
// transfer form.
class UnlikeNodes : public TwoNodes {
  std::string partner_fields() const override { return "representation = 4"; }
};

constexpr const char* far_server = "QELDBR00.NODEB";

TEST_F(UnlikeNodes, StatementsAndTheirResultsCrossInTheTransferForm) {
  Client client(self, patience, far_server);
  make_table(client);
  Results<512> results(2);
  ResultControl& control = results.control;
  client.statement.result = &control;
  client.statement.cursor = 1;
  ASSERT_EQ(client.run(QEL_DB_SELECT, "SELECT C, V, I, S, F, D, DT FROM T ORDER BY rowid"), rc::ok)
      << client.area.message.view();
  expect_t_in_two_answers(client, control);

  // An answer kept for a later receive is kept in the local form.
  Results<62> small(3);
  // The second cursor is used with its own result control, and the buffer is again too small, so
  // that the answer has to be kept before it is collected.
  client.statement.result = &small.control;
  client.statement.cursor = 2;
  const char* text = "SELECT V, D FROM T ORDER BY rowid";
  ASSERT_EQ(client.run(QEL_DB_SELECT, text), rc::buffer_too_small);
  Results<400> large(3);
  large.control.mode = ResultMode::collect;
  client.statement.result = &large.control;
  // Collect mode takes the kept answer. Had it been kept in the transfer form, the nulls, lengths
  // and decimals checked below would be misread in the local layout.
  ASSERT_EQ(client.run(QEL_DB_SELECT, text), rc::ok);
  EXPECT_EQ(client.code(), no_more_rows);
  const std::vector<std::vector<Value>> rows = rows_in(large.control);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[0][0].null);
  EXPECT_EQ(varying(rows[2][0]), injected);
  // The packed decimal must come back byte for byte, in its four bytes.
  EXPECT_EQ(rows[1][1].bytes, std::string(reinterpret_cast<const char*>(minus_1234_56.data()), 4));
  client.statement.result = nullptr;
  client.statement.cursor = 0;
  ASSERT_EQ(client.run(QEL_DB_DISCONNECT), rc::ok);
  EXPECT_EQ(client.statement.handle, 0u);
}

// The server's node traces what reaches the server and what it answers.
class TracedUnlikeNodes : public UnlikeNodes {
  // The two trace points give one record when a request reaches the server and one when it is
  // answered, which is what the test counts on.
  std::string server_node_fields() const override {
    return R"(
      record_file = [{name = "first.vqf", slots = 50, largest_record = 512, kind = 6},
                     {name = "second.vqf", slots = 50, largest_record = 512, kind = 6}]
      trace = {files = ["first.vqf", "second.vqf"]}
      [[program]]
      name = "QELDBR00"
      program = "qeldbr00"
      on_demand = true
      told_of_deaths = true
      trace = ["queued", "answered"]
    )";
  }
};

TEST_F(TracedUnlikeNodes, TheTraceShowsBothWaysInTheTransferFormAndNoScrambledName) {
  Client client(self, patience, far_server);
  char secret[8];
  // Exactly eight characters, filled with blanks and without a closing zero, which the array has
  // no room for.
  std::memcpy(secret, "SECRET  ", sizeof secret);
  client.statement.second_name = secret;
  ASSERT_EQ(client.run(QEL_DB_CONNECT), rc::ok);
  ASSERT_EQ(client.run(QEL_DB_EXECIMM, "CREATE TABLE U (I INTEGER)"), rc::ok);
  // The trace files belong to the server's node, so they are read by a child that runs there.
  test::Child reader = other.run([&] {
    Resource reading;
    ASSERT_EQ(reading.open("READER"), rc::ok);
    const auto traced = [&] { return logging::records_of("C:\\FIRST.VQF", reading); };
    std::map<TracePoint, int> statements;
    ASSERT_TRUE(test::eventually([&] {
      // Each attempt reads the records from the start again, so the counts of the last attempt
      // must go first or they would add up beyond 2.
      statements.clear();
      for (const StoredRecord& record : traced()) {
        // request_of() leads from an answer's type to that of its request, so one check covers
        // both trace points.
        if (is_statement(request_of(record.as<TraceRecordHeader>().type)))
          ++statements[record.as<TraceRecordHeader>().point];
      }
      // Two statements, the connect and the CREATE TABLE, each leave one record per trace point.
      return statements[TracePoint::queued] == 2 && statements[TracePoint::answered] == 2;
    }));
    for (const StoredRecord& record : traced()) {
      const auto head = record.as<TraceRecordHeader>();
      if (!is_statement(request_of(head.type))) continue;
      // A record holds the trace head, then the message from its header on. Offsets in the message
      // therefore count from here.
      const std::string_view captured = std::string_view(record.data).substr(sizeof head);
      MessageHeader message;
      ASSERT_GE(captured.size(), sizeof message);
      std::memcpy(&message, captured.data(), sizeof message);
      EXPECT_TRUE(message.form.has(FormFlag::transfer)) << static_cast<int>(head.point.get());
      // The name was sent as SECRET with two blanks; the trace must show eight blanks in its
      // place, for the request as for the answer.
      EXPECT_EQ(captured.substr(message.MSGDATAOFF + offsetof(SqlHeader, second_name), 8), "        ");
    }
  });
  EXPECT_TRUE(reader.passed());
}

// A status request and the room for its names.
struct Status {
  // The names have to lie directly behind the request, which carries only their count, so both are
  // kept in one structure.
  StatusRequest request;
  char names[1][status_name_size];
};

TEST_F(UnlikeNodes, TheStatusRequestAndItsAnswersCross) {
  Client client(self, patience, far_server);
  ASSERT_EQ(client.run(QEL_DB_CONNECT), rc::ok);
  ASSERT_EQ(client.run(QEL_DB_EXECIMM, "CREATE TABLE U (I INTEGER)"), rc::ok);
  Call call = self.call(far_server, patience);
  Status status;
  std::byte small[100], large[600];
  status.request.function = StatusFunction::connections;
  status.request.buffer = small;
  status.request.buffer_size = sizeof small;
  ASSERT_EQ(QEL_DB_SRT(&call, &status.request), rc::buffer_too_small);
  // Although the buffer was too small, the call's length tells the room that is needed: the head
  // and one row, for the single connection.
  EXPECT_EQ(call.length, sizeof(StatusAnswerHead) + sizeof(ConnectionRow));
  status.request.mode = ResultMode::collect;
  status.request.buffer = large;
  status.request.buffer_size = sizeof large;
  ASSERT_EQ(QEL_DB_SRT(&call, &status.request), rc::ok);
  const auto& head = *reinterpret_cast<const StatusAnswerHead*>(large);
  ASSERT_EQ(head.count, 1);
  const auto& connection = *reinterpret_cast<const ConnectionRow*>(large + sizeof head);
  EXPECT_EQ(connection.handle, client.statement.handle);
  // The CREATE TABLE has not been committed, so the connection must show as within a unit of work.
  EXPECT_EQ(connection.in_unit_of_work, 1);
  EXPECT_EQ(connection.owner.str(), self.name());

  // Back from collect mode, so that the next call asks the server anew instead of fetching a kept
  // answer.
  status.request.mode = ResultMode::keep;
  status.request.function = StatusFunction::database;
  ASSERT_EQ(QEL_DB_SRT(&call, &status.request), rc::ok);
  const auto& database = *reinterpret_cast<const DatabaseRow*>(large + sizeof head);
  EXPECT_EQ(database.path.view(), "C:\\QELDBF00.DB");
  EXPECT_EQ(database.connections, 1u);

  status.request.function = StatusFunction::end_connections;
  status.request.buffer = nullptr;
  status.request.name_count = 1;
  std::memcpy(status.names[0], "TESTER  ", status_name_size);
  ASSERT_EQ(QEL_DB_SRT(&call, &status.request), rc::ok);
  // The commit carries the handle of a connection that the server has just ended by its owner's
  // name, and the server no longer knows it.
  EXPECT_EQ(client.run(QEL_DB_COMMIT), msg::unknown_connection);
}

TEST_F(UnlikeNodes, RequestsBuiltByHandThatDoNotHoldTogetherAreRefused) {
  Client client(self, patience, far_server);
  make_table(client);
  // An INSERT of one integer, in the transfer form, whose header is then changed.
  transfer::Parts parts;
  // The handle of a live connection, so that a refusal can only come from the changed field.
  parts.header.handle = client.statement.handle;
  parts.text = "INSERT INTO T (I) VALUES (?)";
  parts.descriptor.resize(descriptor_size(1));
  auto& descriptor = *reinterpret_cast<SqlDescriptor*>(parts.descriptor.data());
  descriptor.used = descriptor.provided = 1;
  descriptor.entries()[0].type = type::integer;
  descriptor.entries()[0].length = 4;
  parts.data.resize(4);
  // Overwrites one word of the finished data part. Offset 0 is the length word, which is never the
  // one to change, so a field of 0 means that the request goes out as built.
  const auto send = [&](std::size_t field, std::uint32_t value) {
    std::vector<std::byte> written;
    EXPECT_EQ(transfer::write_parts(parts, transfer::Kind::request, true, 0, written), rc::ok);
    if (field != 0) std::memcpy(written.data() + field, &value, sizeof value);
    Message request = new_message(request::insert, self.name(), far_server,
                                  ByteView(written).subspan(sizeof(DataPartLength)));
    request->form.set(FormFlag::transfer);
    Call call = self.call(far_server, patience);
    Message answer;
    const Result result = transact(call, std::move(request), nullptr, &answer);
    if (result == rc::ok) {
      EXPECT_TRUE(answer && answer->form.has(FormFlag::transfer));
    }
    return result;
  };
  EXPECT_EQ(send(0, 0), rc::ok) << "as the library builds it";
  EXPECT_EQ(send(offsetof(SqlHeader, descriptor), 5'000), rc::bad_argument) << "a descriptor past the end";
  // The text takes 29 bytes with its zero, so an offset of 40 behind the header falls within the
  // descriptor's own header.
  EXPECT_EQ(send(offsetof(SqlHeader, data), sizeof(SqlHeader) + 40), rc::bad_argument)
      << "host data that begin before the descriptor's header ends";
  // The table's three rows and the one insert that was accepted; the two refused requests added
  // nothing. The count runs on the same connection and so sees the uncommitted row.
  EXPECT_EQ(count_rows(client), 4) << "the server has served on";
}

}  // namespace
}  // namespace qel::sql
