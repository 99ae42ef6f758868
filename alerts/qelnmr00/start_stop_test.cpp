#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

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

// The processes of the program `name` that run on the node in `directory`, as the system lists them. A
// process that a process of the program made for itself (the address checker's tracer at the exit shares
// its memory, so it shows the same command and settings) is not another process of the program.
std::size_t processes_of(std::string_view name, const std::filesystem::path& directory) {
  const std::string node_setting = "QEL_NODE=" + directory.string();
  std::map<pid_t, pid_t> parents;
  std::error_code ignored;
  for (const auto& process : std::filesystem::directory_iterator("/proc", ignored)) {
    std::string command;
    std::getline(std::ifstream(process.path() / "cmdline"), command, '\0');
    if (std::filesystem::path(command).filename() != name) continue;
    std::ifstream settings(process.path() / "environ");
    bool on_node = false;
    for (std::string setting; std::getline(settings, setting, '\0');) on_node |= setting == node_setting;
    if (!on_node) continue;
    std::ifstream status(process.path() / "status");
    pid_t parent = 0;
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("PPid:")) parent = std::stoi(line.substr(5));
    }
    parents[std::stoi(process.path().filename().string())] = parent;
  }
  return static_cast<std::size_t>(
      std::ranges::count_if(parents, [&](const auto& process) { return !parents.contains(process.second); }));
}

// Each burst comes as the program ends when idle: once it has purged, while its process may still be
// going, and once that process has gone.
TEST_F(StartAndStop, BurstsAtTheIdleEndArriveOnceEachAndOneProcessServesThem) {
  product_.start();
  fill_tables();
  std::atomic<bool> watching = true;
  std::atomic<std::size_t> most = 0;
  std::thread watcher([&] {
    while (watching) {
      const std::size_t running = processes_of("qelnmr00", node.directory());
      if (running > most) most = running;
      std::this_thread::yield();
    }
  });
  constexpr int bursts = 12, burst_size = 3;
  for (int burst = 0; burst < bursts; ++burst) {
    for (int entry = 0; entry < burst_size; ++entry) {
      log_entry(alert_number, {std::string("PUMP"), std::string("42")});
    }
    ASSERT_TRUE(arrived(static_cast<std::size_t>((burst + 1) * burst_size))) << diagnosis();
    if (burst % 2 == 0) {
      ASSERT_TRUE(
          qel::test::eventually([] { return qel::test::find_resource(resource)->record == nullptr; }));
    } else {
      ASSERT_TRUE(qel::test::wait_until_ended(resource));
    }
  }
  watching = false;
  watcher.join();
  EXPECT_EQ(most, 1U);
}

// A start word counts only as a whole word; each chooses its destination, and both or neither send to both.
class StartWords : public AlertsTest, public testing::WithParamInterface<std::pair<const char*, char>> {
 protected:
  std::string start_text() const override { return GetParam().first; }
};

TEST_P(StartWords, ChooseTheDestination) {
  product_.start();
  fill_tables();
  log_entry(alert_number, {std::string("PUMP"), std::string("42")});
  ASSERT_TRUE(arrived(1)) << diagnosis();
  EXPECT_EQ(product_.vectors().front().destination, GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Texts, StartWords,
                         testing::Values(std::pair{"LOCAL", 'L'}, std::pair{"LOCAL XHOST HOSTS", 'L'},
                                         std::pair{"XLOCAL HOST", 'H'}, std::pair{"HOST LOCAL", 'B'},
                                         std::pair{"KESTRALPC", 'L'}, std::pair{"", 'B'}));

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
