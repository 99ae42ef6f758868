#include "alerts/tables/messages.h"
#include "alerts/testing/scenario.h"

namespace qel::alerts::test {
namespace {

class StartAndStop : public AlertsTest {};

TEST_F(StartAndStop, AStopWhileItWorksIsAcknowledgedAndLeavesNoProcess) {
  product_.start();
  fill_tables();
  for (int alert = 0; alert < 5; ++alert) log_entry(alert_number, {std::string("PUMP"), std::string("42")});
  ASSERT_TRUE(qel::test::wait_until_started(resource));
  EXPECT_EQ(self.stop_resource(resource, qel::test::patience), rc::ok);
  EXPECT_TRUE(qel::test::wait_until_ended(resource));
  EXPECT_EQ(qel::test::process_of(resource), 0);
  // What the stop left on the queues is forwarded at the next start.
  log_entry(alert_number, {std::string("PUMP"), std::string("42")});
  EXPECT_TRUE(arrived(6));
}

// While the product is down the held record keeps the request thread at work, so the program runs on.
TEST_F(StartAndStop, AStartWhileItRunsIsAcknowledgedAndItsWordsChooseDestinations) {
  fill_tables();
  log_entry(alert_number, {std::string("PUMP"), std::string("42")});
  ASSERT_TRUE(qel::test::gets_logged(self, msg::product_not_available)) << diagnosis();
  const pid_t running = qel::test::process_of(resource);
  EXPECT_EQ(self.start_resource(resource, "LOCAL", qel::test::patience), rc::ok);
  EXPECT_EQ(qel::test::process_of(resource), running);
  product_.start();
  ASSERT_TRUE(arrived(1)) << diagnosis();
  EXPECT_EQ(product_.vectors().front().destination, 'B');
}

class UndefinedTable : public AlertsTest {
 protected:
  std::string network_settings() const override { return "filter_table = \"NOSUCHQ\"\n"; }
};

TEST_F(UndefinedTable, ANameThatIsNotDefinedIsLoggedAndNothingIsForwarded) {
  product_.start();
  log_entry(alert_number, {std::string("PUMP"), std::string("42")});
  ASSERT_TRUE(qel::test::gets_logged(self, logging::msg::unusable_destination));
  const auto logged = qel::test::logged(self, logging::msg::unusable_destination);
  EXPECT_NE(logged.back().text.view().find("NOSUCHQ"), std::string_view::npos) << logged.back().text.view();
  EXPECT_TRUE(qel::test::wait_until_ended(resource));
  EXPECT_TRUE(product_.vectors().empty());

  // Run from a shell, its exit code is the failure's number, as far as a process's status holds it.
  constexpr int status_values = 256;
  const qel::test::CommandResult run = qel::test::run_command({"qelnmr00", "HOST"});
  EXPECT_EQ(run.exit_code, logging::msg::unusable_destination % status_values) << run.output;
}

}  // namespace
}  // namespace qel::alerts::test
