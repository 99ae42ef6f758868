// The notebook on a display of its own, worked with real keys and clicks.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/display/display.h"

namespace qel {
namespace {

using test::Display;
using test::Program;

// The notebook runs in a program of its own, so the test sees it through the text that program
// prints; each step sends input first and then looks for the line it should cause.
TEST(NotebookScenario, ATabClickPageDownEndAndAMnemonicTurnThePageAndPageUpOnTheFirstOnlySoundsTheAlarm) {
  const Display display;
  const test::TemporaryDirectory directory;
  Program scenario({test::tool_path("notebook_scenario")}, display.settings(),
                   directory.path() / "scenario.log");
  ASSERT_TRUE(scenario.said("ready")) << scenario.output();
  ASSERT_TRUE(display.xdotool(
      {"search", "--sync", "--onlyvisible", "--name", "Notebook scenario", "windowactivate", "--sync"}));
  EXPECT_TRUE(display.screenshot(test::screenshot_directory() / "notebook_scenario.png"));

  // A line of the form "place name x y" carries the point to click. The coordinates stay text
  // because xdotool takes text, and with several such lines the last one counts.
  std::istringstream lines(scenario.output());
  std::string word, name, x, y;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    if (words >> word >> name && word == "place") words >> x >> y;
  }
  // Without a place line x is still empty, and the click further down would have no target.
  ASSERT_FALSE(x.empty()) << scenario.output();

  // Each step turns the page once, to the page it names.
  ASSERT_TRUE(display.xdotool({"key", "Next"}));
  // The selection and the end of the key are asked for as one text, with no other line between
  // them.
  EXPECT_TRUE(scenario.said("seen selected ~Bravo\nkey done")) << scenario.output();
  ASSERT_TRUE(display.xdotool({"key", "End"}));
  EXPECT_TRUE(scenario.said("seen selected ~Golf\nkey done")) << scenario.output();
  // The d is the letter after the ~ in Delta, so this goes back from Golf, the last page.
  ASSERT_TRUE(display.xdotool({"key", "d"}));
  EXPECT_TRUE(scenario.said("seen selected ~Delta\nkey done")) << scenario.output();
  ASSERT_TRUE(display.xdotool({"mousemove", x, y, "click", "1"}));
  EXPECT_TRUE(scenario.said("seen selected ~Charlie")) << scenario.output();
  EXPECT_TRUE(display.screenshot(test::screenshot_directory() / "notebook_scenario_third.png"));
  ASSERT_TRUE(display.xdotool({"key", "Home"}));
  EXPECT_TRUE(scenario.said("seen selected ~Alpha\nkey done alarms 0")) << scenario.output();
  ASSERT_TRUE(display.xdotool({"key", "Prior"}));
  // The alarm count goes from 0 to 1 with no selection line between the two key lines.
  EXPECT_TRUE(scenario.said("seen selected ~Alpha\nkey done alarms 0\nkey done alarms 1"))
      << "Page Up on the first page only sounds the alarm\n"
      << scenario.output();

  ASSERT_TRUE(display.xdotool({"key", "alt+F4"}));
  EXPECT_EQ(scenario.wait_for_end(), 0) << scenario.output();
}

}  // namespace
}  // namespace qel
