/*
 * Checks the route tables on a bare node, first with a walk and lookups across two blocks, then
 * with a swap while a reader holds the old table. The swap needs a thread of its own, because it
 * returns only after the main thread has released that table.
 */
#include "qel/routes.h"

#include "runtime/kernel/node_state.h"
#include "tests/bare_node/bare_node.h"

namespace qel {
namespace {

RouteTable* make_table(std::vector<std::vector<RouteEntry>> blocks, RouteTableNumber number) {
  RouteTable* table = nullptr;
  EXPECT_EQ(RT_TABLE_CREATE(&table), rc::ok);
  for (const auto& block : blocks)
    EXPECT_EQ(RT_TABLE_APPEND(table, block.data(), block.size(), number), rc::ok);
  return table;
}

TEST(RouteTable, IsSearchedAcrossBlocksAndReplacedUnderAReader) {
  const test::BareNode node;
  RouteEntry entry;
  EXPECT_EQ(RT_NEXT1(nullptr, &entry), rc::no_route_table);
  ASSERT_EQ(swap_route_table(make_table({{{"A", "X"}, {"C", "Y"}}, {{"E", "Z"}}}, RouteTableNumber::first)),
            rc::ok);
  std::string walked;
  for (Result result = RT_NEXT1(nullptr, &entry); result == rc::ok;
       result = RT_NEXT1(entry.name1.data(), &entry)) {
    walked += entry.name2.view();
  }
  EXPECT_EQ(walked, "XYZ");
  // Two ways to miss: B falls between A and C within a block, while F sorts behind the last block.
  EXPECT_EQ(RT_NEXT1("B       ", &entry), rc::route_not_found);
  EXPECT_EQ(RT_LOOKUP1("F       ", &entry), rc::route_not_found);

  RouteTable* held = nullptr;
  RT_TABLE_HOLD(&held);
  const auto special = std::bit_cast<RouteEntry>(OriginRouteEntry{"A", "C", "VIA"});
  std::jthread loader(
      [&] { EXPECT_EQ(swap_route_table(make_table({{special}}, RouteTableNumber::second)), rc::ok); });
  NodeName hop;
  // The loader publishes its table at no fixed moment, so the lookup is repeated until it
  // succeeds, although the old table is still held.
  EXPECT_TRUE(test::eventually([&] { return RT_LOOKUP2("A       ", "C       ", hop.data()) == rc::ok; }));
  EXPECT_EQ(hop, "VIA");
  EXPECT_EQ(RT_LOOKUP2("A       ", "B       ", hop.data()), rc::route_not_found);
  // The held table is still an allocated block here; after the release and the join it must be
  // gone.
  EXPECT_NE(block_end(held), nullptr);
  RT_TABLE_RELEASE(held);
  loader.join();
  EXPECT_EQ(block_end(held), nullptr);
}

}  // namespace
}  // namespace qel
