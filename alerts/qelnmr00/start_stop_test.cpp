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
}

}  // namespace
}  // namespace qel::alerts::test
