// Logging and tracing across two real nodes, with and without conversion. The test's process is on NODEA.
#include <gmock/gmock.h>

#include "logging/qelbluu0/browse_screen.h"
#include "logging/qelstuu0/trace_screen.h"
#include "logging/testing/support.h"
#include "tests/network/network.h"

namespace qel::logging {
namespace {

constexpr std::uint16_t entry_with_insert = 183;  // "%1 did not stop in time and was ended."

// The parameter goes into the partner definition on both sides, so the two nodes agree on whether
// messages between them are converted.
class TwoNodes : public test::NodeTest, public testing::WithParamInterface<const char*> {
 protected:
  // Each node gets the other as its partner, and NODEB has its definition before it starts.
  void prepare() override {
    test::put_on_network(node, test::partner("NODEB", GetParam()));
    test::put_on_network(other, test::partner("NODEA", GetParam()));
    other.start();
  }

  void log(std::string insert) { self.log(op::none, entry_with_insert, {.inserts = {std::move(insert)}}); }

  test::Node other{"NODEB"};
};

TEST_P(TwoNodes, TheRemoteLoggerGetsEachEntryOnceAndIsBrowsedFromHere) {
  node.define("[logger]\nremote_logger = 'QELBLR00.NODEB'");
  log("FIRST");
  log("SECOND");
  test::View<BrowsePanel, BrowseState> view(self, "QELBLUU0.QELNODE", browse_view, "QELBLS01");
  view.open();
  view.panel.node = "NODEB";
  // Entries reach NODEB some time after log() returns, so the command is repeated until SECOND is
  // the newest record there.
  ASSERT_TRUE(test::eventually([&] {
    return view.command("%BOTTOM") == rc::at_newest_record && view.panel.text.view().starts_with("SECOND");
  }));
  EXPECT_EQ(view.panel.record_node, "NODEA");
  // One step back from SECOND has to give FIRST. Had SECOND been stored twice, this would show
  // SECOND again.
  view.command("%PREVREC");
  EXPECT_THAT(view.panel.text.str(), testing::StartsWith("FIRST"));

  // With the link stopped, three entries fail to get across but make one report, 562. After the
  // start, three more entries make one 563, and the count of 562 stays at 1.
  ASSERT_EQ(self.stop_resource("NODEB.LAN0", test::patience), rc::ok);
  for (int i = 0; i < 3; ++i) log("LOST");
  EXPECT_EQ(test::logged(self, 562).size(), 1U);
  ASSERT_EQ(self.start_resource("NODEB.LAN0", "", test::patience), rc::ok);
  for (int i = 0; i < 3; ++i) log("BACK");
  EXPECT_EQ(test::logged(self, 563).size(), 1U);
  EXPECT_EQ(test::logged(self, 562).size(), 1U);
}

TEST_P(TwoNodes, TrafficIsRecordedOnTheTraceDestination) {
  node.define("message_queue = [{name = 'WATCHED', trace = ['queued']}]\ntrace = {destination = 'NODEB'}");
  ASSERT_EQ(self.send("WATCHED.QELNODE", text_bytes("......to be seen")), rc::ok);
  test::View<TracePanel, TraceScreenState> view(self, "QELSTUU0.QELNODE", trace_view, list_panel);
  // The message is queued on NODEA but its record goes to NODEB, so the local trace file, which
  // the view opens first, stays empty.
  EXPECT_EQ(view.open(), rc::file_is_empty);
  view.panel.NODENAME = "NODEB";
  ASSERT_TRUE(test::eventually([&] { return view.command("%BOTTOM") == rc::at_newest_record; }));
  ASSERT_EQ(view.command("%HDR"), rc::ok);
  EXPECT_EQ(view.panel.TRCNODE, "NODEA");
  EXPECT_EQ(view.panel.DESTIN, "WATCHED.NODEA");
  // Leaves the header panel that %HDR opened before the rest of the text is asked for.
  view.escape();
  ASSERT_EQ(view.command("%GETREST"), rc::ok);
  EXPECT_EQ(view.panel.RESTTEXT[10], "to be seen");
}

// Index 0, the empty parameter, gives the test name Alike; index 1 gives Converted.
INSTANTIATE_TEST_SUITE_P(Partners, TwoNodes, testing::Values("", "representation = 1"),
                         [](const auto& test) { return test.index == 0 ? "Alike" : "Converted"; });

}  // namespace
}  // namespace qel::logging
