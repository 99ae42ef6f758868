/*
 * Runs the queue stubs against a node that has one small queue of orders. One test has two
 * processes compete for the same element, and two signals fix the order of their steps. The other
 * holds the queue server back to produce a late and an uncollected answer, then lets several
 * threads read at once to show that answers do not get mixed up.
 */
#include <thread>

#include "qel/queues.h"
#include "tests/node/node.h"

namespace qel {
namespace {

constexpr std::string_view orders = "ORDERS.QELNODE";

struct Order {
  Text<8> number;
  U32 quantity;
};

// The queue's elements of 12 bytes are an Order, 8 bytes of number and 4 of quantity, and the key
// is the number.
class QueueStubs : public test::NodeTest {
 protected:
  void prepare() override {
    node.define(R"(
      [[queue]]
      name = "ORDERS"
      elements = 20
      element_size = 12
      key = {length = 8})");
  }

  // The record keeps pointers to the key and the order, so both must live until the request has
  // been answered.
  static QueueRead reading(std::uint32_t handle, Text<8>& key, Order& order, bool hold = false) {
    return {handle, sizeof order, &order, nullptr, sizeof key, &key, hold};
  }
};

TEST_F(QueueStubs, AProgramWorksWithRecordsOnItsStackWhileAnotherIsKeptFromTheOneItHolds) {
  test::Signal holding, tried;
  test::Child customer = node.run([&] {
    Resource program;
    ASSERT_EQ(program.open("CUSTOMER"), rc::ok);
    Call call = program.call(orders);
    QueueOpen open{.mode = 1};
    ASSERT_EQ(QEL_TQ_OPEN(&call, &open), rc::ok);
    // B goes in before A, so finding B after A further down shows that the queue is read by key
    // and not by arrival.
    for (Order order : {Order{"B", 2}, Order{"A", 1}}) {
      QueueData added{open.handle, sizeof order, &order};
      EXPECT_EQ(QEL_TQ_ADD(&call, &added), rc::ok);
    }

    Order order;
    Text<8> key = "A";
    QueueRead held = reading(open.handle, key, order, true);
    EXPECT_EQ(QEL_TQ_READ(&call, &held), rc::ok);
    // A is held from here until the parent has tried to read it and posted `tried`.
    holding.post();
    ASSERT_TRUE(tried.wait());
    // 1 + 10 = 11, the quantity that the parent reads in the end.
    order.quantity += 10;
    QueueData changed{open.handle, sizeof order, &order};
    EXPECT_EQ(QEL_TQ_WRITE(&call, &changed), rc::ok);

    // Starts from key A. The first call puts B into `key`, and the second goes on from there and
    // finds the end.
    QueueReadNext next{reading(open.handle, key, order)};
    EXPECT_EQ(QEL_TQ_GETNEXT(&call, &next), rc::ok);
    EXPECT_EQ(key, "B");
    EXPECT_EQ(order.quantity, 2U);
    EXPECT_EQ(QEL_TQ_GETNEXT(&call, &next), rc::end_of_queue);
    QueueHandle handle{open.handle};
    EXPECT_EQ(QEL_TQ_CLOSE(&call, &handle), rc::ok);
  });

  ASSERT_TRUE(holding.wait());
  OpenQueue queue(self.name(), orders);
  Order order;
  const Text<8> key = "A";
  EXPECT_EQ(queue.read_for_update(bytes_of(key), writable_bytes_of(order)), rc::element_held);
  EXPECT_EQ(order.quantity, 0U) << "a refusal copies nothing";
  tried.post();
  // The second read comes after the child is done, when nothing holds the element any more.
  EXPECT_TRUE(customer.passed());
  EXPECT_EQ(queue.read_for_update(bytes_of(key), writable_bytes_of(order)), rc::ok);
  EXPECT_EQ(order.quantity, 11U);
}

TEST_F(QueueStubs, AnswersReachTheirOwnRequestWhetherLateUnawaitedOrAmongThreads) {
  constexpr std::uint32_t threads = 8;
  OpenQueue queue(self.name(), orders);
  for (std::uint32_t i = 0; i < threads; ++i)
    ASSERT_EQ(queue.add(bytes_of(Order{std::to_string(i), i})), rc::ok);
  // Measured after the elements are in, so that only messages left over from the requests below
  // could raise it.
  const std::size_t memory = test::settled_core_memory();

  // With the server suspended neither read can be answered: the first runs into its time-out, the
  // second does not wait.
  test::suspend_resource(system_name::queue_server);
  Order late, unawaited, order;
  Text<8> keys[] = {"1", "2", "3"};
  Call impatient = self.call(orders, 200), hasty = self.call(orders, no_wait);
  QueueRead first = reading(queue.handle(), keys[0], late),
            second = reading(queue.handle(), keys[1], unawaited);
  EXPECT_EQ(QEL_TQ_READ(&impatient, &first), rc::timed_out);
  EXPECT_EQ(QEL_TQ_READ(&hasty, &second), rc::sent_without_waiting);
  test::resume_resource(system_name::queue_server);

  // This request goes out after the two others, yet must get its own answer and leave their
  // buffers alone.
  EXPECT_EQ(queue.read(bytes_of(keys[2]), writable_bytes_of(order)), rc::ok);
  EXPECT_EQ(order.quantity, 3U);
  EXPECT_EQ(unawaited.quantity, 0U);
  hasty.answer_wanted = 0;
  hasty.timeout = test::patience;
  // The answer to the second read reaches its buffer only now, when it is collected.
  EXPECT_EQ(QEL_QUERY(&hasty), rc::ok);
  EXPECT_EQ(unawaited.quantity, 2U);
  EXPECT_EQ(late.quantity, 0U);
  // The answer to the abandoned request has to be freed too, which may take a moment, so the check
  // is repeated until memory is back at its earlier level.
  EXPECT_TRUE(test::eventually([&] { return test::core_memory_in_use() == memory; }));

  // Declared last, so the threads are joined before the queue and the other locals they use are
  // destroyed.
  std::vector<std::jthread> readers;
  for (std::uint32_t i = 0; i < threads; ++i) {
    // The number is captured by value because the loop goes on changing it. The threads share the
    // queue handle, but each has its own call, key and order.
    readers.emplace_back([&, i] {
      Call call = self.call(orders);
      Text<8> key = std::to_string(i);
      for (int round = 0; round < 200; ++round) {
        Order own;
        QueueRead read = reading(queue.handle(), key, own);
        ASSERT_EQ(QEL_TQ_READ(&call, &read), rc::ok);
        ASSERT_EQ(own.number, key);
      }
    });
  }
}

}  // namespace
}  // namespace qel
