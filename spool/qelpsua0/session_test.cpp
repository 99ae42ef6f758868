/*
 * Plays one operator's session with keys and screen text: paging, redirecting, printing, holding
 * and erasing. The steps form a chain, since each relies on the page that earlier ones left, and
 * what the screen shows is checked against job statuses and the printer's file.
 */
#include "tests/session/session.h"

#include "spool/qelpsua0/job_screen.h"
#include "spool/testing/spooling.h"

namespace qel::test {
namespace {

using spool::JobStatus;
using SpoolSession = SpoolingTest;

// Tabs to the printer name in the job's line.
void go_to_job(Session& session, int line, int number) {
  ASSERT_TRUE(session.cursor_on("Spool resource"));
  session.press(std::vector<std::string>(line + 1, "Tab"));
  ASSERT_TRUE(session.cursor_on(std::to_string(number) + "   "));
}

TEST_F(SpoolSession, AnOperatorPagesRedirectsPrintsHoldsAndErases) {
  for (int i = 1; i <= 9; ++i) spool_job({"job " + std::to_string(i)}, SpoolFunction::close_and_hold);
  Session session;
  ASSERT_TRUE(session.go_to("QELPSUA0", "7   FIRST"));
  EXPECT_EQ(session.line_with("8   FIRST"), "");
  session.press({"Enter"});
  ASSERT_TRUE(session.shows("TESTER.NODEA"));
  session.press({"Escape"});
  ASSERT_TRUE(session.shows("FIRST.NODEA"));
  session.command("%DISPNXT");
  ASSERT_TRUE(session.shows("9   FIRST"));
  session.command("%DISPNXT");
  ASSERT_TRUE(session.shows_message(rc::no_more_jobs));

  go_to_job(session, 1, 9);
  session.fill("second.nodea");
  session.press({"F2"});
  ASSERT_TRUE(session.shows(">"));
  session.command("%DIRECT");
  ASSERT_TRUE(session.shows_message(rc::item_changed));
  go_to_job(session, 1, 9);
  session.press({"F2", "F5"});
  ASSERT_TRUE(comes_out("job 9\r\n", second_printer));

  const JobNumber open = spool_job({"half"}, SpoolFunction::add);
  ASSERT_TRUE(comes_to("009", JobStatus::none));
  session.press({"F7", "F8"});
  ASSERT_TRUE(session.shows("10   FIRST"));
  go_to_job(session, 1, 10);
  session.press({"F2"});
  session.command("%HOLD");
  ASSERT_TRUE(session.shows("still open"));
  EXPECT_EQ(status_of(open), JobStatus::open);
  session.press({"Up", "Space", "Enter"});
  ASSERT_TRUE(session.shows_message(rc::item_changed));
  EXPECT_EQ(status_of(open), JobStatus::held);

  go_to_job(session, 0, 8);
  session.press({"F2"});
  session.command("%ERASE");
  ASSERT_TRUE(session.confirm());
  ASSERT_TRUE(comes_to("008", JobStatus::none));
  EXPECT_FALSE(std::filesystem::exists(spool_file("008")));
}

}  // namespace
}  // namespace qel::test
