/*
 * Drives the spool utility's panel program through a view that carries the panel and the waiting
 * operation from one input to the next. A test puts the cursor on a line, sends %MARK and then a
 * command, and compares the result with the panel's fields, the job's status or the printer's
 * file. The steps build on each other, since a command works on the page and marks that earlier
 * ones left.
 */
#include "spool/qelpsua0/job_screen.h"

#include "logging/testing/support.h"
#include "spool/testing/spooling.h"

namespace qel::test {
namespace {

using namespace spool;

class JobScreen : public SpoolingTest {
 protected:
  // Marks through the cursor, as an operator does: field and row go into the header before %MARK,
  // and rows count from 0.
  Result mark(std::uint16_t line, std::string_view field = JobPanel::field::PRNTRSNM) {
    view.header.SDBCFLD = field;
    view.header.SDBCROW = line;
    return view.command("%MARK");
  }

  View<JobPanel, WaitingOperation> view{self, "QELPSUA0.QELNODE", screen::view::QELPSUA0,
                                        screen::panel::QELPSUA0};
  JobPanel& panel = view.panel;

  std::string marks() const {
    std::string marks;
    for (const Text<1>& mark : panel.JOBMARK) marks += mark[0];
    return std::string(significant(marks));
  }
};

TEST_F(JobScreen, JobsArePagedMarkedRedirectedPrintedAndErased) {
  EXPECT_EQ(view.open(), rc::no_jobs);
  for (int i = 1; i <= 9; ++i) spool_job({"job " + std::to_string(i)}, SpoolFunction::close_and_hold);
  ASSERT_EQ(view.command("%DISP1ST"), rc::item_read);
  EXPECT_EQ(panel.JOBNUM[6], 7);
  EXPECT_EQ(panel.JOBSIZE[0], "       5");
  EXPECT_EQ(panel.REQRSNM[0], self.name());
  ASSERT_EQ(view.command("%DISPNXT"), rc::item_read);
  EXPECT_EQ(view.command("%DISPNXT"), rc::no_more_jobs);
  EXPECT_EQ(panel.JOBNUM[1], 9);

  EXPECT_EQ(view.command("%PRINT"), spool::msg::no_job_marked);
  for (const std::uint16_t line : {2, 7, 65535}) EXPECT_EQ(mark(line), rc::cursor_not_on_a_line);
  EXPECT_EQ(mark(0, "PSRSNM"), rc::cursor_not_on_a_line);
  ASSERT_EQ(mark(1), rc::ok);
  panel.PRNTRSNM[1] = "";
  EXPECT_EQ(view.command("%DIRECT"), rc::no_printer_name);
  EXPECT_EQ(marks(), " ?");
  EXPECT_EQ(view.header.SDBCROW, 1);

  ASSERT_EQ(mark(1), rc::ok);
  panel.PRNTRSNM[1] = second_printer;
  ASSERT_EQ(view.command("%DIRECT"), rc::item_changed);
  EXPECT_EQ(panel.JOBSTAT[1], JobStatus::held);
  ASSERT_EQ(mark(1), rc::ok);
  ASSERT_EQ(view.command("%PRINT"), rc::item_changed);
  EXPECT_TRUE(comes_out("job 9\r\n", second_printer));

  // Job 9 must be gone before 8 is erased, or the listing that follows would still find it and not
  // end with no_more_jobs.
  ASSERT_TRUE(comes_to("009", JobStatus::none));
  ASSERT_EQ(mark(0), rc::ok);
  EXPECT_EQ(view.command("%ERASE"), rc::no_more_jobs);
  EXPECT_EQ(panel.JOBNUM[0], 0);
  EXPECT_FALSE(std::filesystem::exists(spool_file("008")));
}

TEST_F(JobScreen, AnOpenJobIsTouchedOnlyAfterAYes) {
  spool_job({"half"}, SpoolFunction::add);
  ASSERT_EQ(view.open(), rc::item_read);
  ASSERT_EQ(mark(0), rc::ok);
  // The mark is set once for both passes: after the pass without a yes the job is still open, and
  // the second %HOLD asks again.
  for (const bool yes : {false, true}) {
    ASSERT_EQ(view.command("%HOLD"), rc::ok);
    EXPECT_EQ(view.header.SDBPTBL, screen::panel::QELPSUA2);
    if (yes) panel.CONFIRM = Confirmation::yes;
    EXPECT_EQ(view.enter(), yes ? rc::item_changed : rc::ok);
    EXPECT_EQ(view.header.SDBPTBL, screen::panel::QELPSUA0);
    EXPECT_EQ(status_of("001"), yes ? JobStatus::held : JobStatus::open);
  }
}

TEST_F(JobScreen, NavigationAndFailuresLeaveTheListAlone) {
  spool_job({}, SpoolFunction::close_and_hold);
  // A first input need not carry either area.
  view.header.SDBCMD = screen::view::QELPSUA0;
  EXPECT_EQ(exchange_screen(self, view.utility, view.header, {}, {}), rc::item_read);
  ASSERT_EQ(view.open(), rc::item_read);

  EXPECT_EQ(view.escape(), rc::no_previous_page);
  EXPECT_EQ(view.enter(), rc::ok);
  EXPECT_EQ(view.header.SDBPTBL, screen::panel::QELPSUA1);
  EXPECT_EQ(view.escape(), rc::ok);
  EXPECT_EQ(view.header.SDBPTBL, screen::panel::QELPSUA0);
  EXPECT_EQ(view.command("", screen_key::f1), rc::function_not_valid);

  ASSERT_EQ(mark(0), rc::ok);
  panel.PSRSNM = "NOBODY.QELNODE";
  EXPECT_EQ(view.command("%ERASE"), rc::unknown_destination);
  // The command failed on the destination, so the mark is still there.
  EXPECT_EQ(marks(), ">");
  panel.PSRSNM = "";
  EXPECT_EQ(view.command("%ERASE"), rc::bad_queue_name);
  EXPECT_EQ(panel.JOBNUM[0], 0);
  view.header.SDBVIEW = "OTHER";
  EXPECT_EQ(view.command("%DISP1ST"), rc::wrong_view);
}

}  // namespace
}  // namespace qel::test
