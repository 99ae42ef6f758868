/*
 * Checks the lookup of texts by number, first in the installed files and then in a file on a
 * temporary drive, where inserts, line ends, cutting and the failures are tried.
 */
#include "platform/messages/messages.h"

#include "platform/core/node.h"
#include "tests/support/support.h"

namespace qel::platform {
namespace {

TEST(Messages, InstalledTextsHaveHeadsAndHelpAndNoGaps) {
  EXPECT_TRUE(result_text(rc::not_served).starts_with("VOM0016: "));
  EXPECT_GT(message_text(message_file::help, rc::not_served)->size(), message_head_length);
  // This number has a head and no text, so the lookup succeeds while result_text falls back to the
  // bare number.
  EXPECT_EQ(message_text(message_file::results, 11), "VOM0011: ");
  EXPECT_EQ(result_text(11), "Result 11.");
  EXPECT_EQ(message_text("C:\\VOM.MSG", 60'000), std::nullopt);
}

TEST(Messages, NodesOwnFileIsFilledInAndCutToTheBuffer) {
  const test::TemporaryDirectory drive;
  test::write_file(drive.path() / "own.msg", "7 %2 before %1%3, 100%\n9 two\\nlines\n");
  use_settings({{"drives", "C", drive.path()}});
  // The insert %2 must come out unchanged, which shows that inserted text is not filled in again.
  const char* const inserts[] = {"%2", "two"};
  char buffer[20];
  std::uint16_t length = 0;
  EXPECT_EQ(DosGetMessage(inserts, 2, buffer, sizeof buffer, 7, "OWN.MSG", &length), rc::ok);
  EXPECT_EQ(std::string_view(buffer, length), "two before %2, 100%");
  // The text has 19 characters and the buffer is given as 3 long, so only "two" arrives.
  EXPECT_EQ(DosGetMessage(inserts, 2, buffer, 3, 7, "OWN.MSG", &length), dos_rc::message_too_long);
  EXPECT_EQ(std::string_view(buffer, length), "two");
  EXPECT_EQ(DosGetMessage(nullptr, 0, buffer, sizeof buffer, 9, "OWN.MSG", &length), rc::ok);
  EXPECT_EQ(std::string_view(buffer, length), "two\r\nlines");
  EXPECT_EQ(DosGetMessage(nullptr, 0, buffer, 3, 8, "OWN.MSG", &length), dos_rc::no_such_message);
  EXPECT_EQ(DosGetMessage(nullptr, 0, buffer, 3, 7, "NONE.MSG", &length), dos_rc::file_not_found);
  // The settings would otherwise still name this drive in later tests.
  use_settings({});
}

}  // namespace
}  // namespace qel::platform
