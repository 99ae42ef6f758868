// An application's panel on a display of the test's own, worked with real clicks and keys: what the
// operator does comes back to the application's exits.
#include <gtest/gtest.h>

#include <cstdlib>

#include "qel/ui.h"
#include "qel/ui/msg.h"
#include "tests/display/display.h"
#include "tests/node/node.h"

namespace qel::ui {
namespace {

constexpr std::string_view panel_file = R"({
  "panels": [
    {"id": 110, "title": "Press line", "width": 320, "height": 120,
     "controls": [
       {"id": 1, "class": "ENTRYFIELD", "x": 10, "y": 80, "width": 200, "height": 26},
       {"id": 2, "class": "BUTTON", "x": 220, "y": 80, "width": 90, "height": 26, "text": "~Start"}
     ]}
  ]
})";

// What the exit was given, for the test to look at.
std::vector<PanelEventRecord> events_seen;
void remember_event(PanelEventRecord* event) { events_seen.push_back(*event); }

class OnTheDisplay : public test::NodeTest {
 protected:
  void prepare() override {
    for (const std::string& setting : display_.settings()) {
      const std::size_t equals = setting.find('=');
      setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    test::write_file(node.data() / "PRESS.PAN", std::string(panel_file));
    node.define("[[ui_definition]]\nname = 'PRESSUI'\nset_a = ['C:\\PRESS.PAN']\n");
  }

  // The node goes before the display does, so that no program of it sees its display vanish.
  void TearDown() override {
    NodeTest::TearDown();
    node.stop();
  }

  Call call() { return self.call("PRESSUI.QELNODE", test::patience); }

  Result act(std::uint16_t code) {
    Call block = call();
    PanelActionRecord action{.action = code, .connection = &connection_, .panel = 110};
    return QEL_UI_PANEL_ACTION(&block, &action);
  }

  // Takes the next message, which must be a panel event, and hands it to the library.
  Result take_event() {
    Taken taken = self.take(test::patience);
    if (!taken.message) return taken.result;
    Call block = call();
    block.type = taken.message->MSGTYPE;
    const ByteSpan data = taken.message->data();
    block.length = static_cast<std::uint32_t>(data.size());
    constexpr std::uint32_t receive_buffer = 1280;
    ReceiveArea area{
        .size = receive_buffer, .data = data.data(), .information = taken.message->MSGSRC.data()};
    ReceiveArea* given = &area;
    return QEL_UI_PROCESS(&block, &given);
  }

  test::Display display_;
  ConnectionRecord connection_{};
  PanelEventRecord event_{};
};

TEST_F(OnTheDisplay, ClicksAndTheCloseButtonReachTheExitsAndInputWaitsForTheApplication) {
  events_seen.clear();
  Call block = call();
  ASSERT_EQ(QEL_UI_CONNECT(&block, &connection_), rc::ok);
  PanelDescriptor descriptor{};
  GetPanelRecord get{.connection = &connection_, .panel = 110, .descriptor = &descriptor};
  ASSERT_EQ(QEL_UI_GET_PANEL(&block, &get), rc::ok);
  std::uint32_t user_data = 0x5150;
  const auto exit_of = [&](std::uint16_t control, std::uint16_t flags) {
    return UserExitRecord{.connection = &connection_,
                          .panel = 110,
                          .control = control,
                          .flags = flags,
                          .exit = reinterpret_cast<void*>(&remember_event),
                          .event_record = &event_,
                          .user_data = &user_data};
  };
  UserExitRecord button = exit_of(2, event::command), panel = exit_of(0, event::close_asked);
  ASSERT_EQ(QEL_UI_SET_USEREXIT(&block, &button), rc::ok);
  ASSERT_EQ(QEL_UI_SET_USEREXIT(&block, &panel), rc::ok);
  UserExitRecord close_on_field = exit_of(1, event::close_asked);
  EXPECT_EQ(QEL_UI_SET_USEREXIT(&block, &close_on_field), msg::event_not_possible);
  DisplayPanelRecord display{.connection = &connection_, .panel = 110};
  ASSERT_EQ(QEL_UI_DISPLAY_PANEL(&block, &display), rc::ok);

  ASSERT_TRUE(display_.xdotool(
      {"search", "--sync", "--onlyvisible", "--name", "Press line", "windowactivate", "--sync"}));
  // The button's middle, from the top left of the panel's inside.
  const auto click_button = [&] {
    return display_.xdotool({"search", "--onlyvisible", "--name", "Press line", "mousemove", "--window", "%1",
                             "265", "27", "click", "1"});
  };
  ASSERT_TRUE(click_button());
  ASSERT_EQ(take_event(), rc::ok);
  ASSERT_EQ(events_seen.size(), 1U);
  EXPECT_EQ(events_seen[0].kind, event::command);
  EXPECT_EQ(events_seen[0].control, 2);
  EXPECT_EQ(events_seen[0].panel, 110);
  EXPECT_EQ(events_seen[0].user_data, Far<void>(&user_data).value());
  EXPECT_EQ(events_seen[0].uicb, "PRESSUI.NODEA");
  EXPECT_TRUE(display_.screenshot(test::screenshot_directory() / "application_panel.png"));

  // The panel takes no input until the application has dealt with the event.
  ASSERT_TRUE(click_button());
  ASSERT_EQ(act(action::clear_busy), rc::ok);
  ASSERT_TRUE(click_button());
  ASSERT_EQ(take_event(), rc::ok);
  EXPECT_EQ(events_seen.size(), 2U);
  EXPECT_EQ(self.take(no_wait).result, rc::queue_empty);
  ASSERT_EQ(act(action::clear_busy), rc::ok);

  // The close button asks the application, which closes the panel itself.
  ASSERT_TRUE(display_.xdotool({"key", "alt+F4"}));
  ASSERT_EQ(take_event(), rc::ok);
  ASSERT_EQ(events_seen.size(), 3U);
  EXPECT_EQ(events_seen[2].kind, event::close_asked);
  EXPECT_TRUE(display_.xdotool({"search", "--onlyvisible", "--name", "Press line"}));
  ASSERT_EQ(act(action::clear_busy), rc::ok);
  ASSERT_EQ(act(action::close), rc::ok);
  EXPECT_TRUE(test::eventually([&] {
    return !display_.xdotool({"search", "--onlyvisible", "--name", "Press line"});
  }));
  EXPECT_EQ(act(action::close), msg::bad_panel);
  EXPECT_EQ(QEL_UI_DISCONNECT(&block, &connection_), rc::ok);
}

}  // namespace
}  // namespace qel::ui
