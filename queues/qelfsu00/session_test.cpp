#include "tests/session/session.h"

#include <gmock/gmock.h>

#include "queues/qelfsu00/panels.h"
#include "spool/testing/printers.h"

namespace qel::test {
namespace {

using FileSession = PrintersTest;

TEST_F(FileSession, AnOperatorCreatesAFileFreesARecordExpandsItAndPrintsItsSpace) {
  Session session;
  ASSERT_TRUE(session.go_to("QELFSV00", "Name a record file"));
  ASSERT_TRUE(session.fill_in("File", "parts.vqf"));
  session.command("%FLCREAT");
  ASSERT_TRUE(session.shows("Organisation"));
  ASSERT_TRUE(session.fill_in("Slots", "5"));
  session.press({"Tab", "Tab", "Tab", "Space", "Tab", "Tab", "Tab", "Space"});
  // A refusal keeps the pop-up as it was typed, with the cursor at the field to mend.
  session.press({"Enter"});
  ASSERT_TRUE(session.shows_message(rc::bad_argument));
  EXPECT_THAT(session.line_with("Slots"), testing::ContainsRegex("Slots[ .]+5 "));
  EXPECT_THAT(session.text_before(session.cursor()), testing::HasSubstr("Largest record, in bytes"));
  session.type("20");
  session.press({"Enter"});
  ASSERT_TRUE(session.shows_message(queues::msg::file_created));

  const RecordFile file("parts.vqf", self.name());
  StoredRecord record{.key = "BOLT", .data = "data"};
  ASSERT_EQ(file.add(record), rc::ok);
  ASSERT_EQ(file.read(record, FileOption::lock), rc::ok);
  session.command("%FLLOCKS");
  ASSERT_TRUE(session.shows_message(queues::msg::file_locks_listed));
  EXPECT_NE(session.line_with("BOLT").find(self.name()), std::string::npos);
  session.command("%RELAREC");
  ASSERT_TRUE(session.fill_in("Record number", "1"));
  session.press({"Enter"});
  ASSERT_TRUE(session.shows_message(queues::msg::record_lock_released));

  session.press({"F2"});
  session.command("%FLSTATS");
  ASSERT_TRUE(session.shows_message(queues::msg::file_counters_shown));
  EXPECT_TRUE(session.line_with("Add a record").ends_with(" 1"));

  session.press({"F2"});
  session.command("%FLCOPY");
  ASSERT_TRUE(session.shows("%COMPRSS"));
  session.command("%EXPAND");
  ASSERT_TRUE(session.fill_in("Slots", "9"));
  session.press({"Enter"});
  ASSERT_TRUE(session.shows_message(queues::msg::file_expanded));
  EXPECT_EQ(file.read(record), rc::ok);

  session.command("%FLSPACE");
  ASSERT_TRUE(session.shows_message(queues::msg::file_space_shown));
  session.press({"Enter"});
  ASSERT_TRUE(session.shows("Free run"));
  session.press({"Escape"});
  ASSERT_TRUE(session.shows("Slots in use"));
  session.command("%PRINT");
  ASSERT_TRUE(session.fill_in("Printer", first_printer));
  session.press({"Enter"});
  ASSERT_TRUE(session.shows_message(queues::msg::file_space_printed));
  EXPECT_TRUE(eventually([this] { return printed().find("Control blocks") != std::string::npos; }));
}

}  // namespace
}  // namespace qel::test
