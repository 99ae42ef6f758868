/*
 * Runs the fetch task against a live test node and checks what it leaves behind. The fixture adds
 * routes through the node's route server, starts the task as a resource and waits for it to end.
 * Tests then read the table in co-processor 1's shared segment and the task's log records. The
 * parameter checks are also tested directly, without a node.
 */
#include <gmock/gmock.h>

#include "coproc/qelrtdos/route_fetch.h"
#include "logging/testing/support.h"
#include "node/route_requests/route_requests.h"
#include "runtime/kernel/node_state.h"

namespace qel::coproc {
namespace {

constexpr std::string_view task = "QELRTDOS";

class RouteFetch : public test::NodeTest {
 protected:
  // Names start at N101 so that they all have three digits and text order matches number order: a
  // count of 25 gives N101 to N125.
  void add_routes(int count) {
    for (int number = 1; number <= count; ++number) {
      RouteEntry entry{.name1 = "N" + std::to_string(100 + number), .name2 = "HUB"};
      Call call = self.call("QELRTR01.QELNODE", test::patience);
      routes::RouteRequest request{
          routes::Function::add, routes::Table::by_destination, entry.name1.data(), nullptr, 1, &entry};
      ASSERT_EQ(routes::rt_request_table(call, request), rc::ok);
    }
  }

  // The result is the one the task acknowledged its start with, so it covers the parameter checks
  // but not the fetch. Waiting for the end makes the table final before a test looks at it.
  Result run(std::string_view parameters) {
    const Result result = self.start_resource(make_name(task).view(), parameters, test::patience);
    EXPECT_TRUE(test::wait_until_ended(task));
    return result;
  }

  static RouteTable* coprocessor_table() {
    SharedDataSegment* segment = nullptr;
    EXPECT_EQ(kernel::coprocessor_data(1, &segment), rc::ok);
    return segment ? segment->route_table.get() : nullptr;
  }

  // Gives one class letter for each matching record, in log order and over all runs of the test so
  // far: two good fetches give "II".
  std::string logged_by_task(std::uint16_t message) {
    std::string classes;
    for (const LogRecord& record : test::logged(self, message))
      if (record.resource.view().starts_with(task)) classes += record.log_class;
    return classes;
  }
  // Once the logger has them all.
  [[nodiscard]] bool logged_as(std::uint16_t message, std::string_view classes) {
    return test::eventually([&] { return logged_by_task(message) == classes; });
  }
};

TEST_F(RouteFetch, FetchesTheFirstTableInBatchesIntoTheCoprocessorsSegment) {
  add_routes(25);
  RouteTable* const node_table = shared_data()->route_table.get();
  EXPECT_EQ(run("N=QELNODE"), rc::ok);
  EXPECT_TRUE(logged_as(routes::msg::table_loaded, "I"));

  const RouteTable* table = coprocessor_table();
  ASSERT_NE(table, nullptr);
  std::vector<std::size_t> blocks;
  std::string first_names;
  for (const RouteBlock* block = table->tables[0]; block; block = block->next) {
    blocks.push_back(block->count);
    first_names += block->entries().front().name1.str() + " ";
  }
  // 25 routes at ten a request arrive as 10, 10 and 5, and each batch becomes one block of the
  // chain.
  EXPECT_EQ(blocks, (std::vector<std::size_t>{10, 10, 5}));
  EXPECT_EQ(first_names, "N101 N111 N121 ");
  EXPECT_EQ(table->tables[1].get(), nullptr);
  // The task writes to the co-processor's segment only; the node's own table pointer must stay as
  // it was.
  EXPECT_EQ(shared_data()->route_table.get(), node_table);

  // A second fetch replaces the table, which no reader holds.
  EXPECT_EQ(run(""), rc::ok);
  // The old pointer is only compared, as its table has been discarded. The new table was built
  // while the old one still existed, so the two addresses differ.
  EXPECT_NE(coprocessor_table(), table);
  EXPECT_TRUE(logged_as(routes::msg::table_loaded, "II"));
}

TEST_F(RouteFetch, AnOldTableThatIsReadIsLeftAndTheNewOneStays) {
  EXPECT_EQ(run(""), rc::ok);
  RouteTable* const old = coprocessor_table();
  ASSERT_NE(old, nullptr);
  // Stands in for a reader that holds the table throughout the second fetch. That run still
  // returns ok, because the acknowledgement goes out before the fetch.
  ++old->readers;
  EXPECT_EQ(run(""), rc::ok);
  EXPECT_NE(coprocessor_table(), old);
  // One "W" and no "E" after it: the second record under this message needs T=R, and the
  // parameters are empty here.
  EXPECT_TRUE(logged_as(routes::msg::fetch_failed, "W"));
  EXPECT_TRUE(logged_as(rc::no_route_table, "E"));
  --old->readers;
}

TEST_F(RouteFetch, BadStartParametersAreAcknowledgedAndLogged) {
  const struct {
    std::string_view text;
    Result result;
  } cases[] = {{"R=B", routes::msg::bad_order},
               {"B=Y", routes::msg::bad_refresh},
               {"T=X", routes::msg::bad_vital_source},
               {"N=\"QEL", rc::unclosed_quote}};
  for (const auto& [text, result] : cases) {
    EXPECT_EQ(run(text), result) << text;
    EXPECT_TRUE(logged_as(result, "E")) << text;
  }
  // A rejected start ends the task before the fetch, so no table was ever installed.
  EXPECT_EQ(coprocessor_table(), nullptr);
}

TEST(RouteFetchParameters, EachKeywordIsCheckedInItsOrder) {
  // One object serves all the calls, which shows that each successful parse starts again from the
  // defaults.
  FetchParameters parameters;
  EXPECT_EQ(QELRTDOS_PARM_CHECK("N=ABC,R=R T=R  B=N", parameters), rc::ok);
  EXPECT_EQ(parameters.node, "ABC");
  EXPECT_EQ(parameters.action, "R");
  // Keywords match in either case and quotes are stripped, but the value keeps its own case.
  EXPECT_EQ(QELRTDOS_PARM_CHECK("T='R' n=abc", parameters), rc::ok);
  EXPECT_EQ(parameters.node, "abc");
  EXPECT_EQ(QELRTDOS_PARM_CHECK("", parameters), rc::ok);
  EXPECT_EQ(parameters.node, "QELNODE");
  EXPECT_EQ(parameters.action, " ");
  // A value cut to its field is checked as it was cut.
  EXPECT_EQ(QELRTDOS_PARM_CHECK("N=NINECHARS", parameters), rc::ok);
  EXPECT_EQ(parameters.node, "NINECHAR");
  // Both values are bad; R is checked before B, so its result wins.
  EXPECT_EQ(QELRTDOS_PARM_CHECK("B=Y R=B", parameters), routes::msg::bad_order);
}

// Without a node the task finds no core, and ends before any call of it.
TEST(RouteFetchAlone, EndsAtOnceWithoutANode) {
  test::Child shell([] {
    unsetenv("QEL_NODE");
    const test::CommandResult result = test::run_command({"qelrtdos"});
    // The binding fails, and the task stops on that path without logging and with exit code 0.
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(result.output, "");
  });
  EXPECT_TRUE(shell.passed());
}

}  // namespace
}  // namespace qel::coproc
