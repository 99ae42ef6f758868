// A client on one node and the database server on another.
#include <gmock/gmock.h>

#include "api/qelcls04/layout.h"
#include "qel/sql.h"
#include "qel/sql/msg.h"
#include "tests/network/network.h"

namespace qel::sql {
namespace {

using test::patience;

class TwoNodes : public test::NodeTest {
 protected:
  void prepare() override {
    test::put_on_network(node, test::partner("NODEB"));
    test::put_on_network(other, test::partner("NODEA"));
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
  ASSERT_EQ(QEL_DB_SELECT(&call, &statement), rc::buffer_too_small);
  std::byte large[200];
  control.buffer = large;
  control.buffer_size = sizeof large;
  control.mode = ResultMode::collect;
  ASSERT_EQ(QEL_DB_SELECT(&call, &statement), rc::ok);
  EXPECT_EQ(area.sql_code, no_more_rows);
  ASSERT_EQ(control.row_count, 1);
  const auto& descriptor = *reinterpret_cast<const SqlDescriptor*>(large);
  ASSERT_EQ(descriptor.used, 2);
  const std::byte* first = large + control.first_row;
  U16 length;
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

}  // namespace
}  // namespace qel::sql
