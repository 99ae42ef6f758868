// The group table resource between two real nodes: the test, on NODEA, gives its orders as the group table
// utility does.
#include "distribution/groups/common/group_table.h"
#include "qel/queues.h"
#include "tests/network/network.h"

namespace qel::groups {
namespace {

class GroupTables : public test::NodeTest {
 protected:
  void prepare() override {
    test::put_on_network(node, test::partner("NODEB"));
    test::put_on_network(other, test::partner("NODEA"));
    other.start();
  }

  // The reply's result word, as the utility reads it.
  Result order(TableFunction function, std::string_view node_name, std::uint16_t records = 20) const {
    GroupTableOrder order{.node = node_name, .records = records, .function = function};
    U16 reply[5]{};
    Call block = self.call("QELDTMR0.QELNODE", test::patience);
    SendReceiveBlock exchange{sizeof order, &order, sizeof reply, reply};
    if (const Result failure = QEL_SNDREC(&block, &exchange)) return failure;
    return reply[0];
  }

  Result opened(std::string_view table) const {
    return OpenQueue(self.name(), table, test::patience).result();
  }

  test::Node other{"NODEB"};
};

TEST_F(GroupTables, AreCreatedAndErasedOnEitherNode) {
  EXPECT_EQ(order(TableFunction::create, ""), rc::ok);
  EXPECT_EQ(opened("QELDTDGT.QELNODE"), rc::ok);
  EXPECT_EQ(order(TableFunction::create, ""), rc::group_table_exists);
  EXPECT_EQ(order(TableFunction::erase, "QELNODE"), rc::ok);
  EXPECT_NE(opened("QELDTDGT.QELNODE"), rc::ok);
  EXPECT_EQ(order(TableFunction::erase, ""), rc::group_table_not_open);

  EXPECT_EQ(order(TableFunction::create, "NODEB"), rc::ok);
  EXPECT_EQ(opened("QELDTDGT.NODEB"), rc::ok);
  EXPECT_EQ(order(TableFunction::create, "NOWHERE"), rc::bad_group_node);

  // An order shorter than its fields is refused, and the next one is served.
  U16 reply[5]{};
  Call block = self.call("QELDTMR0.QELNODE", test::patience);
  const char short_order[6] = "NODEB";
  SendReceiveBlock exchange{sizeof short_order, short_order, sizeof reply, reply};
  ASSERT_EQ(QEL_SNDREC(&block, &exchange), rc::ok);
  EXPECT_EQ(reply[0], rc::bad_argument);
  EXPECT_EQ(order(TableFunction::erase, "NODEB"), rc::ok);
}

}  // namespace
}  // namespace qel::groups
