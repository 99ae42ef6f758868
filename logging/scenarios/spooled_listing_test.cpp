// Listings that go through the spool resource.
#include <gmock/gmock.h>

#include "logging/testing/support.h"
#include "spool/testing/spooling.h"

namespace qel::logging {
namespace {

class SpooledListing : public test::SpoolingTest {
 protected:
  // Looks for job 001 by number, so a test has to spool its listing as the first job. The printer
  // must still be empty while the job is held; checked after the release, that would prove
  // nothing.
  void expect_held_then_printed(std::string_view text) {
    const JobNumber job = "001";
    ASSERT_TRUE(comes_to(job, spool::JobStatus::held));
    EXPECT_EQ(printed(), "");
    ASSERT_EQ(operate(spool::UtilityOperation::print, job), rc::ok);
    EXPECT_TRUE(test::eventually([&] { return printed().find(text) != std::string::npos; }));
  }

  const RESNAME spooler = "QELPSR00.QELNODE";
};

TEST_F(SpooledListing, OfTheLogIsHeldUntilItIsReleased) {
  // The entry has to be in the log before the listing is made, or the listing could lack the text
  // that is looked for at the end.
  ASSERT_TRUE(test::gets_logged(self, 191));
  LogUtilityRequest request{
      .function = LogFunction::spool_log, .printer = test::first_printer, .spooler = spooler};
  Call block = self.call("QELBLUR0.QELNODE", test::patience);
  ASSERT_EQ(QEL_LOG_UTIL(&block, &request), rc::listing_started);
  expect_held_then_printed("Node NODEA has started.");
}

TEST_F(SpooledListing, OfTheTraceIsHeldUntilItIsReleased) {
  node.define("message_queue = [{name = 'WATCHED', trace = ['queued']}]");
  // The six dots fill up the dump line that the bytes before them began. The text then starts a
  // line of its own, directly behind the "*".
  ASSERT_EQ(self.send("WATCHED.QELNODE", text_bytes("......to be seen")), rc::ok);
  Call block = self.call("QELSTUR0.QELNODE", test::patience);
  TraceUtilityRequest request{
      .action = TraceAction::read_page, .printer = test::first_printer, .spooler = spooler};
  ASSERT_TRUE(test::eventually([&] { return QEL_TRACE_UTIL(&block, &request) == rc::at_newest_record; }));
  // The request that read the page is used again with another action, so printer and spooler still
  // hold.
  request.action = TraceAction::spool;
  ASSERT_EQ(QEL_TRACE_UTIL(&block, &request), rc::ok);
  expect_held_then_printed("*to be seen");
}

}  // namespace
}  // namespace qel::logging
