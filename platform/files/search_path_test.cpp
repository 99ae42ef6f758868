/*
 * Checks DosSearchPath() on a temporary drive C that holds the same file name in two directories,
 * so that the path returned tells which directory was searched first.
 */
#include "platform/files/search_path.h"

#include <cstdlib>

#include "platform/core/node.h"
#include "qel/dos_rc.h"
#include "tests/support/support.h"

namespace qel {
namespace {

TEST(SearchPath, FindsAFileAlongTheDirectoriesOfAVariableAndNeverCutsTheResult) {
  const test::TemporaryDirectory drive;
  test::write_file(drive.path() / "panels/alerts.pan", "{}");
  test::write_file(drive.path() / "alerts.pan", "{}");
  platform::use_settings({{"drives", "C", drive.path()}});
  // The first directory does not exist and must be passed over.
  setenv("DPATH", "C:\\NONE;C:\\PANELS", 1);
  char result[45];
  ASSERT_EQ(DosSearchPath(search_flag::environment, "DPATH", "ALERTS.PAN", result, sizeof result), 0);
  EXPECT_STREQ(result, "C:\\PANELS\\ALERTS.PAN");
  const std::uint16_t all =
      search_flag::current_directory | search_flag::environment | search_flag::ignore_errors;
  ASSERT_EQ(DosSearchPath(all, "DPATH", "ALERTS.PAN", result, sizeof result), 0);
  EXPECT_STREQ(result, "C:\\ALERTS.PAN") << "the node directory first";
  ASSERT_EQ(DosSearchPath(0, "C:\\PANELS", "alerts.pan", result, sizeof result), 0);
  // The path has exactly 20 characters, so a buffer of 20 lacks only the place for the terminating
  // zero.
  EXPECT_EQ(DosSearchPath(search_flag::environment, "DPATH", "ALERTS.PAN", result, 20),
            dos_rc::buffer_overflow);
  EXPECT_EQ(DosSearchPath(search_flag::environment, "DPATH", "NONE.PAN", result, sizeof result),
            dos_rc::file_not_found);
  // The drive's directory is about to be deleted, so its mapping must not stay for later tests.
  platform::use_settings({});
}

}  // namespace
}  // namespace qel
