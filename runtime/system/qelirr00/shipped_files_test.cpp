/*
 * For each earlier version in the installation, a fresh node's copy is overwritten with that
 * version and must be renewed at the start; then an edited form of it must survive a second start
 * untouched.
 */
#include <gmock/gmock.h>

#include "platform/core/node.h"
#include "tests/node/node.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

TEST(ShippedFiles, AnEarlierInstallationsCopyIsRenewedAtTheStartAndAnEditedOneStays) {
  const fs::path shared = fs::path(platform::installation_directory()) / "share/qel";
  int earlier_versions = 0;
  for (const fs::path& version : fs::directory_iterator(shared / "earlier")) {
    for (const fs::path& earlier : fs::directory_iterator(version)) {
      ++earlier_versions;
      const std::string name = earlier.filename(), old = test::read_file(earlier);
      const std::string current = test::read_file(shared / "files" / name);
      ASSERT_NE(old, current) << name;
      std::string edited = old;
      // Flipping the lowest bit of the last byte keeps the length, so only a comparison of the
      // whole contents can tell the edited copy from the earlier version.
      edited.back() ^= 1;

      test::Node node;
      const fs::path copy = node.data() / name;
      ASSERT_EQ(test::read_file(copy), current);
      test::write_file(copy, old);
      node.start();
      EXPECT_EQ(test::read_file(copy), current) << name;
      EXPECT_THAT(node.console(), HasSubstr("C:\\" + name + " was as an earlier installation made it"));
      node.stop();

      test::write_file(copy, edited);
      node.start();
      node.stop();
      EXPECT_EQ(test::read_file(copy), edited) << name;
      const std::string console = node.console();
      // The first and the last mention are at the same place, so the console holds no second line
      // about this file.
      EXPECT_EQ(console.find("C:\\" + name), console.rfind("C:\\" + name));
      EXPECT_FALSE(fs::exists(copy.string() + ".new"));
    }
  }
  // Without this, an empty "earlier" folder would let the test pass with nothing compared.
  EXPECT_GT(earlier_versions, 0);
}

}  // namespace
}  // namespace qel
