// The test panel on a display of its own, worked with real keys and clicks.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "tests/display/display.h"

namespace qel {
namespace {

using test::Display;
using test::Program;

// The screen places that the scenario says: "place NAME X Y".
std::map<std::string, std::pair<std::string, std::string>> places_in(const std::string& output) {
  std::map<std::string, std::pair<std::string, std::string>> places;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word, name, x, y;
    if (words >> word >> name >> x >> y && word == "place") places[name] = {x, y};
  }
  return places;
}

TEST(PanelScenario, TypingClicksDragsAndTheCloseButtonReachThePanelProcedure) {
  const Display display;
  const test::TemporaryDirectory directory;
  Program scenario({test::tool_path("panel_scenario")}, display.settings(),
                   directory.path() / "scenario.log");
  ASSERT_TRUE(scenario.said("ready")) << scenario.output();
  EXPECT_TRUE(scenario.said("pictures 0 0 0")) << "the icon, the image and the graphics take a picture\n"
                                               << scenario.output();
  // The window manager shows the window when it has taken it in, and makes it the active one.
  ASSERT_TRUE(display.xdotool(
      {"search", "--sync", "--onlyvisible", "--name", "Order entry", "windowactivate", "--sync"}));
  const auto places = places_in(scenario.output());
  const auto click = [&](const std::string& name) {
    const auto& [x, y] = places.at(name);
    return display.xdotool({"mousemove", x, y, "click", "1"});
  };

  ASSERT_TRUE(click("field"));
  EXPECT_TRUE(scenario.said("seen 4107 1 0 1")) << "the field gains the focus\n" << scenario.output();
  ASSERT_TRUE(display.xdotool({"type", "--delay", "20", "12 bolts"}));
  ASSERT_TRUE(click("button"));
  EXPECT_TRUE(scenario.said("seen 4111 2 0 0")) << scenario.output();
  // The button shows a message; a click on its second button answers it.
  ASSERT_TRUE(scenario.said("message shown")) << scenario.output();
  ASSERT_TRUE(display.xdotool(
      {"search", "--sync", "--onlyvisible", "--name", "Late order", "windowactivate", "--sync"}));
  EXPECT_TRUE(display.screenshot(test::screenshot_directory() / "panel_scenario_message.png"));
  ASSERT_TRUE(display.xdotool({"search", "--onlyvisible", "--name", "Late order", "mousemove", "--window",
                               "%1", "225", "97", "click", "1"}));
  EXPECT_TRUE(scenario.said("answer 0 7")) << "the second button's answer\n" << scenario.output();
  ASSERT_TRUE(display.xdotool(
      {"search", "--sync", "--onlyvisible", "--name", "Order entry", "windowactivate", "--sync"}));
  ASSERT_TRUE(click("first_entry"));
  ASSERT_TRUE(click("third_entry"));
  EXPECT_TRUE(scenario.said("seen 4105 3 0 0\nseen 4105 3 0 0")) << "two selections\n" << scenario.output();

  // An icon dragged from one container to the other.
  const auto& [from_x, from_y] = places.at("record");
  const auto& [to_x, to_y] = places.at("other_container");
  ASSERT_TRUE(display.xdotool({"mousemove", from_x, from_y, "mousedown", "1"}));
  for (int step = 1; step <= 10; ++step) {
    const auto between = [&](const std::string& from, const std::string& to) {
      return std::to_string(std::stoi(from) + (std::stoi(to) - std::stoi(from)) * step / 10);
    };
    ASSERT_TRUE(display.xdotool({"mousemove", "--sync", between(from_x, to_x), between(from_y, to_y)}));
  }
  ASSERT_TRUE(display.xdotool({"mouseup", "1"}));
  EXPECT_TRUE(scenario.said("seen 4161 20 record 1901 Pump from 19 mode 2")) << scenario.output();
  EXPECT_TRUE(scenario.said("moved 1901 whole")) << scenario.output();
  EXPECT_TRUE(display.screenshot(test::screenshot_directory() / "panel_scenario_typed.png"));
  ASSERT_TRUE(click("menu"));
  EXPECT_TRUE(scenario.said("seen 4105 32773 10 1")) << "the submenu opens\n" << scenario.output();
  EXPECT_TRUE(display.screenshot(test::screenshot_directory() / "panel_scenario_menu.png"));

  ASSERT_TRUE(display.xdotool({"key", "Escape"}));
  // The title bar's close button: first the question, then the end while the controls are still there;
  // then the panel's handle fails.
  ASSERT_TRUE(click("close"));
  EXPECT_TRUE(scenario.said("seen 4097 0 0 0\nseen 4097 1 0 0\nchildren ")) << scenario.output();
  const std::string output = scenario.output();
  const std::string children = output.substr(output.find("children "));
  const std::string listed = children.substr(0, children.find('\n')) + ' ';
  for (const char* id : {" 1 ", " 2 ", " 3 ", " 19 ", " 20 ", " 21 ", " 32773 ", " 32770 "}) {
    EXPECT_NE(listed.find(id), std::string::npos) << id << " in " << listed;
  }
  EXPECT_TRUE(scenario.said("text 12 bolts\nafter the close 508")) << scenario.output();
  EXPECT_EQ(scenario.wait_for_end(), 0) << scenario.output();
}

}  // namespace
}  // namespace qel
