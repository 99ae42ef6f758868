// The browse screen together with the base-logger utility that does its work.
#include <gmock/gmock.h>

#include "logging/qelbluu0/browse_screen.h"
#include "logging/testing/support.h"
#include "runtime/common/print_prompt_screens.h"

namespace qel::logging {
namespace {

constexpr std::uint16_t numbered_entry = 191;  // "Node %1 has started."

class Browse : public test::LoggingTest {
 protected:
  using LogView = test::View<BrowsePanel, BrowseState>;

  void prepare() override {
    LoggingTest::prepare();
    node.define("[logger]\nlog_file = 'small.log'\nslots = 12\nlog_level = 'W'");
  }

  void log_entries(int first, int last) {
    for (int i = first; i <= last; ++i)
      self.log(op::none, numbered_entry, {.inserts = {"#" + std::to_string(i)}});
    test::log_records(self);
  }

  LogView new_view() { return {self, "QELBLUU0.QELNODE", browse_view, "QELBLS01"}; }

  Result list(LogView& view, std::string_view command) {
    EXPECT_EQ(view.command(command), rc::ok);
    EXPECT_EQ(view.header.SDBPTBL, screen::panel::VNOIPC02);
    view.panel.printer = test::first_printer;
    return view.enter();
  }
};

TEST_F(Browse, EachSessionKeepsItsOwnPlace) {
  LogView first = new_view(), second = new_view();
  EXPECT_EQ(first.open(), rc::file_is_empty);
  log_entries(1, 3);
  EXPECT_EQ(first.command("%TOP"), rc::at_oldest_record);
  EXPECT_EQ(second.open(), rc::at_newest_record);
  EXPECT_EQ(first.command("%PREVREC"), rc::at_oldest_record);
  EXPECT_EQ(first.panel.text, "Node #1 has started.");

  second.panel.node = "NOWHERE";
  EXPECT_NE(second.enter(), rc::ok);
  EXPECT_EQ(second.panel.text, "Node #3 has started.");
  EXPECT_EQ(first.command("%NEXTREC"), rc::next_record_read);
  EXPECT_EQ(first.panel.text, "Node #2 has started.");
  EXPECT_EQ(first.panel.record_node, "NODEA");

  first.header.SDBVIEW = "OTHER";
  EXPECT_EQ(first.command("%TOP"), rc::ok);
  EXPECT_EQ(first.panel.text, "Node #2 has started.");
}

TEST_F(Browse, AWrappedLogIsPrintedOldestFirstAndListingsDoNotMix) {
  log_entries(1, 15);
  LogView view = new_view();
  view.open();
  ASSERT_EQ(view.command("%PRINT"), rc::ok);
  EXPECT_EQ(view.escape(), rc::ok);
  EXPECT_EQ(view.header.SDBPTBL, "QELBLS01");

  test::suspend_resource("QELPSR01");
  EXPECT_EQ(list(view, "%PRINT"), rc::listing_started);
  EXPECT_EQ(view.header.SDBPTBL, "QELBLS01");
  EXPECT_EQ(list(view, "%PRTMSG"), rc::listing_started);
  test::resume_resource("QELPSR01");
  ASSERT_TRUE(gets_printed("VOM3017: The %1 cannot be found.\r\n         Restart the node."));

  std::string expected = "^\f=.*Page: 1 .*File: +C:.small.log +Node: NODEA ";
  for (int i = 4; i <= 15; ++i) expected += (i == 14 ? "[^#]*Page: 2 " : "") + ("[^#]*#" + std::to_string(i));
  expected += "[^#]*Page: 1 [^#]*VOM.MSG[^#]*VOM0000: ";
  EXPECT_THAT(printed().substr(0, printed().find("VOM0003")), testing::ContainsRegex(expected));
  EXPECT_EQ(self.stop_resource("QELBLUR0.QELNODE", test::patience), rc::ok);
}

TEST_F(Browse, TheUtilitiesSurviveOddRequests) {
  LogView view = new_view();
  view.open();
  EXPECT_EQ(list(view, "%PRINT"), rc::listing_started);
  EXPECT_TRUE(test::gets_logged(self, rc::file_is_empty));

  const struct {
    U32 marker = UINT32_MAX;
    Far<const void> stack = &marker;
  } forged;
  ASSERT_EQ(self.send("QELBLUR0.QELNODE", bytes_of(forged)), rc::ok);
  EXPECT_TRUE(test::gets_logged(self, 999));

  LogUtilityRequest request{.function = LogFunction{9}};
  Call block = self.call("QELBLUR0.QELNODE", test::patience);
  EXPECT_EQ(QEL_LOG_UTIL(&block, &request), rc::ok);
  EXPECT_EQ(test::exchange_screen(self, view.utility, view.header, {}, {}), rc::at_newest_record);
  Call screen = self.call(view.utility, test::patience);
  EXPECT_EQ(send_request(screen, MessageType::screen_input, sizeof(ScreenHeader) - 1, nullptr),
            rc::bad_argument);
}

}  // namespace
}  // namespace qel::logging
