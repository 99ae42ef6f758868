/*
 * Runs the check on small panel files written to a temporary directory, once with a set that
 * passes and once with one that shows three kinds of fault. The fixture's helper writes a file and
 * returns its path, which the tests hand to the check.
 */
#include "platform/toolkit/panel_check/check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace qel::platform::toolkit {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class PanelCheck : public testing::Test {
 protected:
  std::string file(const std::string& name, std::string_view text) {
    const std::filesystem::path path = directory_.path() / name;
    test::write_file(path, text);
    return path.string();
  }
  test::TemporaryDirectory directory_;
};

TEST_F(PanelCheck, FilesThatNameEachOthersPanelsAndTheirPicturesPass) {
  file("alert.png", "a picture that only has to be there");
  const std::string first = file("first.pan", R"({"pictures": [{"id": 202, "file": "alert.png"}],
    "panels": [{"id": 100, "menu": [{"id": 1, "text": "~File", "items": [{"id": 2, "text": "x", "opens": 200}]}],
                "controls": [{"id": 1, "class": "NOTEBOOK", "entries": ["a"], "page_panels": [101]}]},
               {"id": 101}]})");
  // The references run both ways: the menu item in the first file opens 200 here, and this button
  // opens 100 there, so neither file would pass alone.
  const std::string second = file("second.pan", R"({"panels": [{"id": 200,
    "controls": [{"id": 3, "class": "BUTTON", "opens": 100}]}]})");
  EXPECT_TRUE(check_panel_files({first, second}).empty());
}

TEST_F(PanelCheck, ADanglingPanelNameAMissingPictureAndABrokenFileFail) {
  const std::string dangling = file("dangling.pan", R"({"panels": [{"id": 100,
    "controls": [{"id": 3, "class": "BUTTON", "opens": 300}]}],
    "pictures": [{"id": 7, "file": "gone.png"}]})");
  const std::string broken = file("broken.pan", "{\"panels\": [\n{\"id\": 5},\n{\"id\": 5}]}");
  testing::internal::CaptureStderr();
  // The reader's own reason, with the line, goes to the standard error and not into the list, so
  // the capture has to start before this call.
  const std::vector<std::string> faults = check_panel_files({dangling, broken});
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("broken.pan:3: panels: panel 5 stands twice"));
  ASSERT_EQ(faults.size(), 3u);
  EXPECT_THAT(faults[0], HasSubstr("dangling.pan: picture 7 has no file"));
  EXPECT_THAT(faults[1], HasSubstr("broken.pan: is no sound panel file"));
  // Comes last although its file is first, because panel names are looked up after every file has
  // been parsed.
  EXPECT_THAT(faults[2], HasSubstr("dangling.pan: panel 100 names panel 300, which no panel file holds"));
}

}  // namespace
}  // namespace qel::platform::toolkit
