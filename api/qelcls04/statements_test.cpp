// The statements against a running database server, in real processes.
#include <gmock/gmock.h>

#include <csignal>
#include <cstring>
#include <map>
#include <sstream>

#include "api/qelcls04/test_support.h"
#include "api/qelcls04/transfer.h"
#include "qel/sql.h"
#include "qel/sql/msg.h"
#include "qel/templates.h"
#include "tests/node/node.h"

namespace qel::sql {
namespace {

using test::patience;

using namespace test_support;

class SqlTest : public test::NodeTest {};

// The table is made by a client that is gone before the restart, so the values read afterwards
// must come from what the database has stored and not from a live connection.
TEST_F(SqlTest, ValuesComeBackAsInsertedAfterARestartInSeveralAnswers) {
  {
    Client client(self);
    make_table(client);
  }
  restart();
  Client client(self);
  Results<512> results;
  ResultControl& control = results.control;
  // Two rows an answer against the three of make_table, so the SELECT cannot deliver them all and
  // a FETCH has to bring the rest.
  control.rows_wanted = 2;
  client.statement.result = &control;
  client.statement.cursor = 1;
  ASSERT_EQ(client.run(QEL_DB_SELECT, "SELECT C, V, I, S, F, D, DT FROM T ORDER BY rowid"), rc::ok)
      << client.area.message.view();
  expect_t_in_two_answers(client, control);

  // The end of the rows is no failure of the call: the return value is ok, and only the SQL code
  // and a row count of 0 tell of it. A FETCH on the closed cursor, in contrast, is refused by its
  // return value.
  ASSERT_EQ(client.run(QEL_DB_FETCH), rc::ok);
  EXPECT_EQ(client.code(), no_more_rows);
  EXPECT_EQ(control.row_count, 0);
  ASSERT_EQ(client.run(QEL_DB_CLOSE), rc::ok);
  EXPECT_EQ(client.run(QEL_DB_FETCH), msg::cursor_not_open);

  // The CONNECT overwrites the handle in the statement, so the first one is saved here; otherwise
  // that connection could no longer be named and ended.
  const std::uint32_t old = client.statement.handle;
  ASSERT_EQ(client.run(QEL_DB_CONNECT), rc::ok);
  EXPECT_NE(client.statement.handle, old) << "a CONNECT always opens a connection of its own";
  ASSERT_EQ(client.run(QEL_DB_DISCONNECT), rc::ok);
  client.statement.handle = old;
  ASSERT_EQ(client.run(QEL_DB_DISCONNECT), rc::ok);
  EXPECT_EQ(client.statement.handle, 0u);
  // DISCONNECT has set the handle to 0, so the old value is put back to show that the server no
  // longer knows it.
  client.statement.handle = old;
  EXPECT_EQ(client.run(QEL_DB_COMMIT), msg::unknown_connection);
}

// A blank C and an empty V go in as host variables and must come back as values. The test asks
// twice: the database through IS NULL, and the client through the null mark of the returned
// column.
TEST_F(SqlTest, BlankAndEmptyValuesAreNoNulls) {
  Client client(self);
  make_table(client);
  Row row;
  row.set("", "", 0, 0, 0, plus_0_50, "");
  client.statement.input = &row.head;
  ASSERT_EQ(client.run(QEL_DB_INSERT, "INSERT INTO T VALUES (?, ?, ?, ?, ?, ?, ?)"), rc::ok);
  // The input row belongs to the INSERT alone; left in place it would still be attached to the
  // SELECT, which has no markers.
  client.statement.input = nullptr;
  Results<200> results;
  ResultControl& control = results.control;
  control.rows_wanted = 1;
  client.statement.result = &control;
  client.statement.cursor = 3;
  ASSERT_EQ(client.run(QEL_DB_SELECT, "SELECT C IS NULL, V IS NULL, V FROM T WHERE I = 0 AND S = 0"), rc::ok)
      << client.area.message.view();
  const auto rows = rows_in(control);
  ASSERT_EQ(rows.size(), 1u);
  // IS NULL yields a number, and 0 means that the column holds a value.
  EXPECT_EQ(number<std::int32_t>(rows[0][0]), 0);
  EXPECT_EQ(number<std::int32_t>(rows[0][1]), 0);
  EXPECT_FALSE(rows[0][2].null);
  EXPECT_EQ(varying(rows[0][2]), "");
}

// Values are stored that do not suit the declared type of their column, then read one at a time,
// so that each refusal can be put down to a single column.
TEST_F(SqlTest, AValueThatItsColumnCannotHoldIsAnSqlErrorNotCutOrMadeUp) {
  Client client(self);
  ASSERT_EQ(client.run(QEL_DB_CREATE_TABLE,
                       "CREATE TABLE N (K INTEGER, D DECIMAL(6,2), I INTEGER, S SMALLINT, F FLOAT)"),
            rc::ok);
  // SQLite keeps a text that is no number as text in a number column, and a real in a decimal one.
  ASSERT_EQ(client.run(QEL_DB_EXECIMM,
                       "INSERT INTO N VALUES (1, 1.239, 'abc', 'x', 'y'), (2, 0.1 + 0.2, 7, 8, 9), "
                       "(3, 12345.6, 3000000000, 40000, X'00')"),
            rc::ok)
      << client.area.message.view();
  Results<400> results;
  client.statement.result = &results.control;
  client.statement.cursor = 1;
  // Each call selects one key on the same cursor, so the good row at the end also shows that the
  // refusals before it have not left the cursor unusable.
  const auto select = [&](const std::string& column, int key) {
    return client.run(QEL_DB_SELECT,
                      ("SELECT " + column + " FROM N WHERE K = " + std::to_string(key)).c_str());
  };
  // In row 1, 1.239 has three decimals where DECIMAL(6,2) has two, and the others are texts. In
  // row 3, 12345.6 needs five digits before the point where 6 - 2 = 4 are left, 3000000000 exceeds
  // 2147483647, 40000 exceeds 32767, and X'00' is a blob.
  const struct {
    const char* column;
    int key;
  } refused[] = {{"D", 1}, {"I", 1}, {"S", 1}, {"F", 1}, {"D", 3}, {"I", 3}, {"S", 3}, {"F", 3}};
  for (const auto& [column, key] : refused) {
    EXPECT_EQ(select(column, key), msg::sql_error) << column << key;
    EXPECT_LT(client.code(), 0) << column << key;
    EXPECT_NE(client.area.message_length, 0) << column << key;
  }
  // In binary floating point 0.1 + 0.2 is slightly more than 0.3. Row 2 is still accepted, so the
  // check of the decimals must not work on the exact binary value, or this sum would be refused
  // like 1.239.
  ASSERT_EQ(select("D, I, S, F", 2), rc::ok) << client.area.message.view();
  const auto row = rows_in(results.control).at(0);
  // Packed decimal: the digits 0000030 and the plus sign C fill four bytes, and with two decimals
  // that reads 0.30. The length is given because the literal begins with zero bytes, at which a
  // plain C string would end.
  EXPECT_EQ(row[0].bytes, std::string("\x00\x00\x03\x0C", 4)) << "the sum as the database writes it, 0.30";
  EXPECT_EQ(number<std::int32_t>(row[1]), 7);
  EXPECT_EQ(number<std::int16_t>(row[2]), 8);
  EXPECT_EQ(number<double>(row[3]), 9.0);
}

// The row counts follow who sees what. Each client works on its own connection, and a count also
// begins a unit of work, which is why COMMITs stand between steps that only read.
TEST_F(SqlTest, UnitsOfWorkAreApartAndEndWithTheirClients) {
  Resource other;
  ASSERT_EQ(other.open("CLIENTB"), rc::ok);
  Client a(self), b(other);
  make_table(a);
  ASSERT_EQ(b.run(QEL_DB_CONNECT), rc::ok);
  ASSERT_EQ(a.run(QEL_DB_INSERT, "INSERT INTO T (I) VALUES (9)"), rc::ok);
  EXPECT_EQ(count_rows(a), 4);
  EXPECT_EQ(count_rows(b), 3) << "b does not see a's uncommitted row";
  ASSERT_EQ(a.run(QEL_DB_ROLLBACK), rc::ok);
  EXPECT_EQ(count_rows(a), 3) << "the row is gone after the ROLLBACK";
  ASSERT_EQ(a.run(QEL_DB_DELETE, "DELETE FROM T"), rc::ok);
  EXPECT_EQ(a.area.rows_changed, 3u);
  EXPECT_EQ(count_rows(b), 3);
  // a still holds its uncommitted DELETE, so b cannot write. The same INSERT succeeds below, once
  // a has rolled back and committed.
  EXPECT_EQ(b.run(QEL_DB_INSERT, "INSERT INTO T (I) VALUES (1)"), msg::sql_error);
  EXPECT_EQ(b.code(), -5);
  ASSERT_EQ(a.run(QEL_DB_ROLLBACK), rc::ok);
  EXPECT_EQ(count_rows(a), 3);
  ASSERT_EQ(a.run(QEL_DB_COMMIT), rc::ok);
  EXPECT_EQ(b.run(QEL_DB_INSERT, "INSERT INTO T (I) VALUES (1)"), rc::ok) << b.area.message.view();
  // This count opens a unit of work for a before b commits. It fixes what a sees: still 3 after
  // b's COMMIT, and 4 only when a has ended that unit itself.
  EXPECT_EQ(count_rows(a), 3);
  ASSERT_EQ(b.run(QEL_DB_COMMIT), rc::ok);
  EXPECT_EQ(count_rows(a), 3) << "a's reads stay in its unit of work";
  ASSERT_EQ(a.run(QEL_DB_COMMIT), rc::ok);
  EXPECT_EQ(count_rows(a), 4);
  ASSERT_EQ(a.run(QEL_DB_COMMIT), rc::ok);

  // A handle is good only for the client that opened the connection, so b is refused with a's
  // handle. Its own is saved and put back because the steps below go on with it.
  const std::uint32_t own = b.statement.handle;
  b.statement.handle = a.statement.handle;
  EXPECT_EQ(b.run(QEL_DB_COMMIT), msg::unknown_connection);
  b.statement.handle = own;

  // A client that dies over rows that it has not committed.
  test::Signal written;
  test::Child dying = node.run([&] {
    Resource c;
    ASSERT_EQ(c.open("CLIENTC"), rc::ok);
    Client client(c);
    ASSERT_EQ(client.run(QEL_DB_INSERT, "INSERT INTO T (I) VALUES (2)"), rc::ok);
    written.post();
    // The child has to stay here until it is killed. If it returned, its client and resource would
    // be closed in the ordinary way, and the sudden death would not be tested.
    test::wait_to_be_killed();
  });
  ASSERT_TRUE(written.wait());
  EXPECT_EQ(b.run(QEL_DB_INSERT, "INSERT INTO T (I) VALUES (3)"), msg::sql_error);
  dying.kill();
  // The INSERT is retried because the server needs some time to notice the death and to roll back
  // the row that blocks b.
  EXPECT_TRUE(
      test::eventually([&] { return b.run(QEL_DB_INSERT, "INSERT INTO T (I) VALUES (3)") == rc::ok; }));
  ASSERT_EQ(b.run(QEL_DB_COMMIT), rc::ok);
  // Four rows were committed before, and b has added the one with 3. The dead client's row with 2
  // is not among them.
  EXPECT_EQ(count_rows(b), 5);
}

// These texts pass the library's checks and are refused by the server, with a negative SQL code
// and a message. The count of 3 and the search for files at the end show that none of them took
// effect, not even in part.
TEST_F(SqlTest, TextsThatWouldReachBeyondTheirStatementAreRefused) {
  Client client(self);
  make_table(client);
  const char* refused[] = {
      "DELETE FROM T; DROP TABLE T", "ATTACH 'C:\\X.DB' AS X", "PRAGMA journal_mode=OFF", "BEGIN", "VACUUM",
      "SELECT load_extension('x')"};
  for (const char* text : refused) {
    EXPECT_EQ(client.run(QEL_DB_EXECIMM, text), msg::sql_error) << text;
    EXPECT_LT(client.code(), 0) << text;
    EXPECT_NE(client.area.message_length, 0) << text;
  }
  // GRANT and LOCK TABLE have entry points of their own, but SQLite knows neither statement, so
  // the answer is an SQL error and not a refused call.
  EXPECT_EQ(client.run(QEL_DB_GRANT, "GRANT SELECT ON T TO PUBLIC"), msg::sql_error);
  EXPECT_EQ(client.run(QEL_DB_LOCK, "LOCK TABLE T IN EXCLUSIVE MODE"), msg::sql_error);
  EXPECT_EQ(client.run(QEL_DB_DELETE, "DELETE FROM T WHERE I = ?"), msg::sql_error)
      << "a marker without a value";
  EXPECT_EQ(count_rows(client), 3);
  // Both spellings are looked for, since file names on the host differ by case and the ATTACH
  // would have created the file under one of them.
  EXPECT_FALSE(std::filesystem::exists(node.data() / "x.db"));
  EXPECT_FALSE(std::filesystem::exists(node.data() / "X.DB"));
}

// The conversion goes by the templates while the code uses the C++ records, so a field added to
// one side only would shift all that follows it. Comparing the sizes catches such a change.
TEST_F(SqlTest, TheSystemTemplatesHaveTheSizesOfTheRecords) {
  namespace number = system_template;
  const std::pair<std::uint16_t, std::size_t> sizes[] = {
      {number::sql_header, sizeof(SqlHeader)},
      {number::sql_descriptor_header, sizeof(SqlDescriptor)},
      {number::sql_descriptor_entry, sizeof(DescriptorEntry)},
      {number::sql_communication_area, sizeof(CommunicationArea)},
      {number::sql_result_control, sizeof(ResultControl)},
      {number::sql_database_row, sizeof(DatabaseRow)},
      {number::sql_status_request, sizeof(StatusBody) + status_name_size},
      {number::sql_status_count, sizeof(U16)},
      {number::stop_value, sizeof(U16)},
  };
  for (const auto& [template_number, size] : sizes) {
    const SystemTemplate* layout = nullptr;
    ASSERT_EQ(QEL_GSTP(template_number, &layout), rc::ok) << template_number;
    // Both sizes must equal that of the record, so the transfer form is neither longer nor shorter
    // than the local one.
    EXPECT_EQ(layout->internal_size, size) << template_number;
    EXPECT_EQ(layout->transfer_size, size) << template_number;
  }
  // QEL_DBDT_INIT fills in the sizes and areas, and QEL_DBDT_FREE has to undo it: the pointer is
  // null and the active mark 0 afterwards.
  ConversionArea area;
  ASSERT_EQ(QEL_DBDT_INIT(&area), rc::ok);
  EXPECT_EQ(area.active, 1);
  EXPECT_EQ(area.header_size, sizeof(SqlHeader));
  EXPECT_EQ(area.result_control_size, sizeof(ResultControl));
  EXPECT_EQ(area.descriptor_entry_size, sizeof(DescriptorEntry));
  std::uint16_t transfer = 0;
  ASSERT_EQ(QEL_DBDT_BUF_SIZE(&transfer, area.communication_elements.get(), 0), rc::ok);
  EXPECT_EQ(transfer, sizeof(CommunicationArea));
  ASSERT_NE(area.header_area.get(), nullptr);
  EXPECT_EQ(QEL_DBDT_FREE(&area), rc::ok);
  EXPECT_EQ(area.header_area.get(), nullptr);
  EXPECT_EQ(area.active, 0);
  const SystemTemplate* status = nullptr;
  ASSERT_EQ(QEL_GSTP(number::sql_status_request, &status), rc::ok);
  // Elements count from 0, so this pins the type of the eighth one. A change of order that kept
  // the total size would slip through the table above.
  EXPECT_EQ(status->elements()[7].type, DataType::characters);
  const SystemTemplate* control = nullptr;
  ASSERT_EQ(QEL_GSTP(number::sql_result_control, &control), rc::ok);
  EXPECT_EQ(control->elements()[1].type, DataType::opaque32);
}

// Three bytes make an odd length: A and B change places as a pair, while C has no neighbour and
// stays where it is. All three are complemented, so 41 42 43 in hexadecimal becomes BD BE BC.
TEST_F(SqlTest, AScrambledFieldComesBack) {
  char field[3] = {'A', 'B', 'C'}, scrambled[3] = {}, back[3] = {};
  ASSERT_EQ(QEL_DENCRYPT(field, 3, scrambled, 0), rc::ok);
  // The complement of a char is an int with its high bits set; without the casts on both sides the
  // comparison could fail for equal bytes.
  EXPECT_EQ(static_cast<std::uint8_t>(scrambled[2]), static_cast<std::uint8_t>(~'C'));
  EXPECT_EQ(static_cast<std::uint8_t>(scrambled[0]), static_cast<std::uint8_t>(~'B'));
  EXPECT_EQ(static_cast<std::uint8_t>(scrambled[1]), static_cast<std::uint8_t>(~'A'));
  ASSERT_EQ(QEL_DENCRYPT(scrambled, 3, back, 1), rc::ok);
  EXPECT_EQ(std::string_view(back, 3), "ABC");
  // With one byte 1 / 2 gives no pair to exchange, so only the complement remains: 5A becomes A5.
  char one = 'Z', single = 0;
  ASSERT_EQ(QEL_DENCRYPT(&one, 1, &single, 0), rc::ok);
  EXPECT_EQ(static_cast<std::uint8_t>(single), static_cast<std::uint8_t>(~'Z'));
}

// Nothing is connected at the start, and the refusals expected from the library need no server.
// The third case also shows that leading blanks and small letters in the keyword are accepted:
// only its cursor 0 is refused.
TEST_F(SqlTest, ChecksComeBeforeAnythingIsSent) {
  Client client(self);
  const struct {
    Entry entry;
    const char* text;
    std::int32_t cursor;
    Result result;
  } cases[] = {
      {QEL_DB_COMMIT, nullptr, 0, msg::no_connection},
      {QEL_DB_SELECT, "SEL", 1, msg::wrong_keyword},
      {QEL_DB_SELECT, "  select 1", 0, msg::bad_cursor},
      {QEL_DB_INSERT, "UPDATE T SET I = 1", 0, msg::wrong_keyword},
      {QEL_DB_CREATE_INDEX, "CREATE UNIQUE INDEX X ON T (I)", 0, msg::no_connection},
  };
  for (const auto& one : cases) {
    client.statement.cursor = one.cursor;
    client.statement.handle = one.result == msg::no_connection && one.entry != QEL_DB_COMMIT ? 0 : 0;
    const Result result = client.run(one.entry, one.text);
    // This text passes the checks, and handle 0 does not stop it as it stops a COMMIT. It
    // therefore reaches the server, which does not find the table.
    if (one.entry == QEL_DB_CREATE_INDEX) {
      EXPECT_EQ(result, msg::sql_error) << "no such table, from the server";
    } else {
      EXPECT_EQ(result, one.result) << one.text;
    }
  }
  // The eight characters of SELECT 1 replace eight blanks, so the length stays
  // longest_statement_text - 1, the longest that passes. One blank more is refused.
  std::string longest(longest_statement_text - 1, ' ');
  longest.replace(0, 8, "SELECT 1");
  client.statement.cursor = 1;
  Results<100> results;
  ResultControl& control = results.control;
  client.statement.result = &control;
  EXPECT_EQ(client.run(QEL_DB_SELECT, longest.c_str()), rc::ok);
  longest += ' ';
  EXPECT_EQ(client.run(QEL_DB_SELECT, longest.c_str()), msg::text_too_long);
  // Flag word B is checked for a CONNECT too, although that statement has no text.
  client.statement.flags_b = 0x000A;
  EXPECT_EQ(client.run(QEL_DB_CONNECT), msg::bad_failure_flags);
  EXPECT_EQ(QEL_DB_CONNECT(nullptr, &client.statement), msg::no_parameter_block);
}

// One result that is too large for 62 bytes goes through the receive modes. What tells them apart
// is whether the request survives the failed delivery and what is left in the small buffer.
TEST_F(SqlTest, AResultThatDoesNotFitIsKeptCutOrDropped) {
  Client client(self);
  make_table(client);
  ResultControl control;
  std::byte small[62], large[1024];
  // Every field is set anew for each call, because the control block is shared by all the calls
  // and also receives what the answer reports.
  const auto select = [&](ResultMode mode, std::byte* buffer, std::uint16_t size) {
    control.buffer = buffer;
    control.buffer_size = size;
    control.mode = mode;
    control.rows_wanted = 3;
    return client.run(QEL_DB_SELECT, "SELECT C, V, I FROM T ORDER BY rowid");
  };
  client.statement.result = &control;
  client.statement.cursor = 2;

  ASSERT_EQ(select(ResultMode::keep, small, sizeof small), rc::buffer_too_small);
  // The sequence number names the kept request for the collect below. total_size holds the size of
  // the whole result although it was not delivered, so a caller can learn from it how large a
  // buffer to bring.
  const std::uint32_t kept = client.call.sequence;
  const std::uint16_t needed = control.total_size;
  EXPECT_GT(needed, sizeof small);
  client.call.sequence = kept;
  // In collect mode the text is still checked but not sent; the rows come from the answer that was
  // kept.
  ASSERT_EQ(select(ResultMode::collect, large, sizeof large), rc::ok);
  EXPECT_EQ(control.total_size, needed);
  ASSERT_EQ(rows_in(control).size(), 3u);
  EXPECT_EQ(varying(rows_in(control)[2][1]), injected);

  // Cutting fills the buffer with the beginning of the result, so the descriptor at its start can
  // be read and names all three columns.
  ASSERT_EQ(select(ResultMode::cut, small, sizeof small), rc::buffer_too_small);
  EXPECT_EQ(std::memcmp(small, "\0\0\0\0\0\0\0\0", 8), 0);
  EXPECT_EQ(reinterpret_cast<const SqlDescriptor*>(small)->used, 3);

  ASSERT_EQ(select(ResultMode::discard, small, sizeof small), rc::buffer_too_small);
  // The sequence number is still that of the discarded request. As discarding ended it, there is
  // nothing left to collect.
  EXPECT_EQ(select(ResultMode::collect, large, sizeof large), rc::no_such_request);
}

TEST_F(SqlTest, AStatementSentWithoutWaitingIsCollectedLater) {
  Client client(self);
  make_table(client);
  // Compared again at the end: the sent, the timed out and the collected request must by then have
  // given back all their memory.
  const std::size_t memory_before = test::settled_core_memory();
  // While the server is suspended no answer can come, which makes the two results below certain
  // and not a matter of timing.
  test::suspend_resource("QELDBR00");
  Client later(self, 0);
  // The INSERT runs on the connection of client, which is why client sees the row at the end
  // without a COMMIT.
  later.statement.handle = client.statement.handle;
  ASSERT_EQ(later.run(QEL_DB_INSERT, "INSERT INTO T (I) VALUES (7)"), rc::sent_without_waiting);
  const std::uint32_t sent = later.call.sequence;
  ASSERT_NE(sent, 0u);

  Client receiving(self);
  Results<100> results;
  ResultControl& control = results.control;
  // Only statements that return rows look at the receive mode, so the answer to the INSERT is
  // collected through QEL_DB_SELECT. Its text SELECT 1 merely has to pass the checks.
  control.mode = ResultMode::collect;
  receiving.statement.result = &control;
  receiving.statement.cursor = 1;
  receiving.call.sequence = sent;
  EXPECT_EQ(receiving.run(QEL_DB_SELECT, "SELECT 1"), rc::not_answered_yet);

  Client impatient(self, 300);
  // A copy, so that this SELECT, which is really sent, does not alter the control block with which
  // the first answer is collected.
  ResultControl other = control;
  other.mode = ResultMode::keep;
  impatient.statement.result = &other;
  impatient.statement.cursor = 1;
  EXPECT_EQ(impatient.run(QEL_DB_SELECT, "SELECT 1"), rc::timed_out);
  test::resume_resource("QELDBR00");

  // Until the answer has come the request stays open, and a receive says so.
  EXPECT_TRUE(test::eventually([&] {
    // Set before each try, since the request is found by this number alone.
    receiving.call.sequence = sent;
    return receiving.run(QEL_DB_SELECT, "SELECT 1") != rc::not_answered_yet;
  }));
  EXPECT_EQ(receiving.call.result, rc::ok);
  // The change count is that of the INSERT, which proves that its answer was received and not one
  // to the SELECT.
  EXPECT_EQ(receiving.area.rows_changed, 1u);
  EXPECT_EQ(receiving.statement.handle, client.statement.handle);
  receiving.call.sequence = sent;
  // The first successful collect has ended the request, so an answer can be taken only once.
  EXPECT_EQ(receiving.run(QEL_DB_SELECT, "SELECT 1"), rc::no_such_request);
  EXPECT_EQ(count_rows(client), 4);
  ASSERT_EQ(client.run(QEL_DB_DISCONNECT), rc::ok);
  EXPECT_EQ(test::settled_core_memory(), memory_before);
}

// The offsets and lengths in the header are false in a different way each time. The server must
// check them against the message before it follows them, and the count at the end runs on the same
// connection to show that it still works.
TEST_F(SqlTest, ARequestWhosePartsLeaveItIsRefusedAndTheServerServesOn) {
  Client client(self);
  make_table(client);
  const auto send = [&](const SqlHeader& header, std::size_t extra) {
    // The header begins with the length of the data part, for which new_message makes room itself.
    // It is cut off here and written below, counted over the data and the length field together.
    std::string data(as_text(bytes_of(header)).substr(sizeof(DataPartLength)));
    data.append(extra, '\0');
    Message request = new_message(request::insert, self.name(), "QELDBR00.QELNODE", text_bytes(data));
    request->data_part_length() = static_cast<std::uint32_t>(data.size() + sizeof(DataPartLength));
    Call call = self.call("QELDBR00.QELNODE", patience);
    Message answer;
    return transact(call, std::move(request), nullptr, &answer);
  };
  SqlHeader header;
  header.length = sizeof header + 64;
  header.handle = client.statement.handle;
  // An offset far beyond the header and the 64 bytes behind it.
  header.descriptor = 1'000;
  EXPECT_EQ(send(header, 64), rc::bad_argument);
  header.descriptor = sizeof header;
  header.data = sizeof header + sizeof(SqlDescriptor);
  // The descriptor is now in order, so the refusal is due to the text: 160 + 20 ends at 180, after
  // the last byte.
  header.text = 160;
  header.text_length = 20;
  EXPECT_EQ(send(header, 64), rc::bad_argument) << "a text that runs past the message";
  // Without a text only the descriptor can be at fault: it begins inside the message, but the 8
  // bytes left there do not hold it.
  header.text_length = 0;
  header.length = sizeof header + 8;
  EXPECT_EQ(send(header, 8), rc::bad_argument) << "a descriptor that ends past the message";
  EXPECT_EQ(count_rows(client), 3);
}

TEST_F(SqlTest, ARowOrADescriptorThatNoAnswerCanCarryIsAnSqlError) {
  Client client(self);
  ASSERT_EQ(client.run(QEL_DB_CONNECT), rc::ok);
  // Room for the descriptor of 240 columns, which comes with the refusal.
  auto results = std::make_unique<Results<12'000>>();
  client.statement.result = &results->control;
  client.statement.cursor = 1;
  const auto columns = [](int count, const char* each) {
    std::string text = "SELECT ";
    // The separator goes before each item but the first, so columns(2, "1") gives SELECT 1, 1.
    for (int i = 0; i < count; ++i) text += std::string(i ? ", " : "") + each;
    return text;
  };
  // 240 texts of up to 254 characters need more than 60,000 bytes a row; 1,310 columns a larger descriptor.
  for (const std::string& text : {columns(240, "'x'"), columns(1'310, "1")}) {
    EXPECT_EQ(client.run(QEL_DB_SELECT, text.c_str()), msg::sql_error);
    EXPECT_LT(client.code(), 0);
    EXPECT_NE(client.area.message_length, 0) << client.area.message.view();
    // After the refused SELECT a FETCH on the same cursor has to fail as well; a program that
    // loops until no_more_rows would otherwise never stop.
    EXPECT_EQ(client.run(QEL_DB_FETCH), msg::sql_error) << "not an empty answer that never ends";
    EXPECT_LT(client.code(), 0);
  }
}

// A request of the local form that the library would not send: the server holds it to the same rules.
TEST_F(SqlTest, ARequestBuiltByHandIsHeldToTheRulesOfTheLibrary) {
  Client client(self);
  make_table(client);
  // Writes the parts with the library's own writer but passes none of its checks, so what is
  // refused here is refused by the server. Only select and fetch get a result control, as only
  // they ask for rows.
  const auto send = [&](MessageType code, std::int32_t cursor, std::uint16_t flags_a, const char* text) {
    transfer::Parts parts;
    parts.header.handle = client.statement.handle;
    parts.header.cursor = cursor;
    parts.header.flags_a = flags_a;
    parts.text = text ? text : "";
    if (code == request::select || code == request::fetch) {
      ResultControl control;
      control.buffer_size = 1'000;
      control.rows_wanted = 1;
      parts.control = control;
    }
    std::vector<std::byte> written;
    EXPECT_EQ(transfer::write_parts(parts, transfer::Kind::request, false, 0, written), rc::ok);
    Message request =
        new_message(code, self.name(), "QELDBR00.QELNODE", ByteView(written).subspan(sizeof(DataPartLength)));
    Call call = self.call("QELDBR00.QELNODE", patience);
    Message answer;
    return transact(call, std::move(request), nullptr, &answer);
  };
  EXPECT_EQ(send(request::select, 1, 0, "SELECT I FROM T"), rc::ok) << "as the library builds it";
  // Cursor 1 has just been accepted; here one below it, one above the range and a negative one are
  // tried with each request that works on a cursor.
  for (const std::int32_t cursor : {0, 65, -1}) {
    EXPECT_EQ(send(request::select, cursor, 0, "SELECT I FROM T"), msg::bad_cursor) << cursor;
    EXPECT_EQ(send(request::fetch, cursor, 0, nullptr), msg::bad_cursor) << cursor;
    EXPECT_EQ(send(request::close, cursor, 0, nullptr), msg::bad_cursor) << cursor;
  }
  EXPECT_EQ(send(request::update, 70, 0, "UPDATE T SET I = 1"), msg::bad_cursor);
  EXPECT_EQ(count_rows(client), 3) << "nothing was updated";

  // Flag word A: roll back once the statement has run.
  ASSERT_EQ(send(request::insert, 0, flag(StatementFlag::roll_back), "INSERT INTO T (I) VALUES (5)"), rc::ok);
  EXPECT_EQ(count_rows(client), 3) << "the INSERT was rolled back";
  ASSERT_EQ(send(request::insert, 0, flag(StatementFlag::commit), "INSERT INTO T (I) VALUES (6)"), rc::ok);
  // This ROLLBACK comes too late for the row with 6, since the flag has already committed it: 3 +
  // 1 = 4.
  ASSERT_EQ(client.run(QEL_DB_ROLLBACK), rc::ok);
  EXPECT_EQ(count_rows(client), 4) << "the INSERT was committed";
}

// Calls the step directly with a damaged answer. The directory entry, the ICB and the conversion
// area are null, so the offset has to be checked before any of them is used.
TEST_F(SqlTest, AnAnswerWhoseDataPartWouldBeginPastItsEndIsRefusedWithoutALength) {
  Message answer = new_message(answer_to(request::insert), "QELDBR00.QELNODE", self.name(), 8);
  ASSERT_TRUE(answer);
  const auto offset = answer->MSGDATAOFF.get();
  answer->MSGDATAOFF = answer->MSGLEN + 10;
  ParameterBlock block{};
  CommunicationArea area;
  Statement statement;
  statement.communication = &area;
  EXPECT_EQ(QELIP531(&block, &statement, request::insert, nullptr, nullptr, answer.get(), nullptr),
            rc::bad_argument);
  // The length must not be worked out from the false offset, as the end minus a later beginning
  // would wrap round to a huge number.
  EXPECT_EQ(block.length, 0u);
  // Put back before the message is released at the end of the test.
  answer->MSGDATAOFF = offset;
}

// A status request and the room for its names.
struct Status {
  StatusRequest request;
  // No pointer leads to the names: they are found by their place directly behind the request, so
  // nothing may come between the two.
  char names[2][status_name_size];
};

// Goes through the three functions in turn. The first answer is too large for the 200 bytes, is
// kept, and is then collected with the larger buffer through the same call block, which still
// holds the sequence number.
TEST_F(SqlTest, TheStatusRequestListsAndEndsConnections) {
  Resource other;
  ASSERT_EQ(other.open("CLIENTB"), rc::ok);
  Client a(self), b(other);
  ASSERT_EQ(a.run(QEL_DB_CONNECT), rc::ok);
  // Opens b's connection as well, and is left uncommitted so that the list shows b in a unit of
  // work.
  ASSERT_EQ(b.run(QEL_DB_EXECIMM, "CREATE TABLE U (I INTEGER)"), rc::ok);
  Call call = self.call("QELDBR00.QELNODE", patience);
  Status status;
  std::byte small[200], large[1000];
  status.request.function = StatusFunction::connections;
  status.request.buffer = small;
  status.request.buffer_size = sizeof small;
  status.request.function = StatusFunction(3);
  EXPECT_EQ(QEL_DB_SRT(&call, &status.request), msg::bad_status_function);
  EXPECT_EQ(call.status_requested, 0) << "a refused block is not marked";
  status.request.function = StatusFunction::connections;
  ASSERT_EQ(QEL_DB_SRT(&call, &status.request), rc::buffer_too_small);
  EXPECT_EQ(call.status_requested, 1);
  // The length is that of the whole answer, one head and two rows, and not the 200 bytes that were
  // copied.
  EXPECT_EQ(call.length, sizeof(StatusAnswerHead) + 2 * sizeof(ConnectionRow));
  status.request.mode = ResultMode::collect;
  status.request.buffer = large;
  status.request.buffer_size = sizeof large;
  ASSERT_EQ(QEL_DB_SRT(&call, &status.request), rc::ok);
  const auto& head = *reinterpret_cast<const StatusAnswerHead*>(large);
  ASSERT_EQ(head.count, 2);
  const auto* rows = reinterpret_cast<const ConnectionRow*>(large + sizeof head);
  // The order of the rows is not promised, so they are looked up by owner.
  std::map<std::string, const ConnectionRow*> by_owner;
  for (int i = 0; i < 2; ++i) by_owner[rows[i].owner.str()] = &rows[i];
  ASSERT_TRUE(by_owner.contains(std::string(self.name())));
  EXPECT_EQ(by_owner[std::string(self.name())]->handle, a.statement.handle);
  EXPECT_EQ(by_owner[std::string(other.name())]->in_unit_of_work, 1);
  status.request.mode = ResultMode::collect;
  EXPECT_EQ(QEL_DB_SRT(&call, &status.request), rc::no_such_request);

  status.request.mode = ResultMode::keep;
  status.request.function = StatusFunction::database;
  ASSERT_EQ(QEL_DB_SRT(&call, &status.request), rc::ok);
  const auto& database = *reinterpret_cast<const DatabaseRow*>(large + sizeof head);
  EXPECT_EQ(database.path.view(), "C:\\QELDBF00.DB");
  EXPECT_EQ(database.connections, 2u);
  EXPECT_GT(database.kilobytes, 0u);

  status.request.function = StatusFunction::end_connections;
  // Ending connections returns no rows, so it needs no buffer. It is refused here only because
  // neither a first nor a second name is given.
  status.request.buffer = nullptr;
  EXPECT_EQ(QEL_DB_SRT(&call, &status.request), msg::no_status_resource);
  status.request.first = self.name();
  ASSERT_EQ(QEL_DB_SRT(&call, &status.request), rc::ok);
  // Only the connection of the named program has ended; b goes on with its own.
  EXPECT_EQ(a.run(QEL_DB_COMMIT), msg::unknown_connection);
  EXPECT_EQ(b.run(QEL_DB_COMMIT), rc::ok);
  status.request.first = "";
  status.request.name_count = 1;
  // Names have a fixed width and are filled up with blanks, without a terminating zero. With
  // name_count 1 the list is used, so the blank first name no longer matters.
  std::memcpy(status.names[0], "CLIENTB ", status_name_size);
  ASSERT_EQ(QEL_DB_SRT(&call, &status.request), rc::ok);
  EXPECT_EQ(b.run(QEL_DB_COMMIT), msg::unknown_connection);
}

// The clock ticks that a process has run for.
long busy_time(pid_t process) {
  const std::string stat = test::read_file("/proc/" + std::to_string(process) + "/stat");
  // The program name stands in parentheses and may itself hold blanks or a parenthesis, so the
  // fields are counted from the last closing one. A text without any gives 0.
  const std::size_t end = stat.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream fields(stat.substr(end + 2));
  std::string field;
  // Reading starts at field 3, the state. Eleven fields are passed over, 3 to 13, and the next,
  // field 14, is the time spent in user mode.
  for (int i = 0; i < 11 && fields >> field; ++i) {
  }
  long user = 0;
  fields >> user;
  return user;
}

// The DELETE is left uncommitted, so that the count after the server's death can show it undone.
TEST_F(SqlTest, AServerThatDiesCancelsTheRequestAndLosesWhatWasNotCommitted) {
  Client client(self);
  make_table(client);
  ASSERT_EQ(client.run(QEL_DB_DELETE, "DELETE FROM T WHERE I IS NULL"), rc::ok);
  const pid_t server = test::process_of("QELDBR00");
  ASSERT_NE(server, 0);
  const long start_time = busy_time(server);
  // Killed once it is busy with the statement that never ends.
  test::Child killer([&] {
    ASSERT_TRUE(test::eventually([&] { return busy_time(server) > start_time + 20; }));
    ::kill(server, SIGKILL);
  });
  // The recursion has no end condition, so the call can return only because the server dies.
  EXPECT_EQ(
      client.run(QEL_DB_EXECIMM,
                 "WITH RECURSIVE N(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM N) SELECT COUNT(*) FROM N"),
      rc::cancelled);
  const std::uint32_t old = client.statement.handle;
  // Handle 0 makes the count open a new connection, to the server that has taken the place of the
  // dead one. The old handle, tried afterwards, means nothing to it.
  client.statement.handle = 0;
  EXPECT_EQ(count_rows(client), 3);
  client.statement.handle = old;
  EXPECT_EQ(client.run(QEL_DB_COMMIT), msg::unknown_connection);
}

}  // namespace
}  // namespace qel::sql
