#include "qel/panel_server.h"

#include "qel/panel_data.h"
#include "tests/node/screen_user.h"

namespace qel::test {
namespace {

// The utility that the frame's header shows, with the struct that its screen file would give.
struct QELHELLO {
  struct field {
    static constexpr std::string_view NAME = "NAME";
  };

  Text<20> NAME;
  screen::PanelFlags flags;
};
QEL_ASSERT_SIZE(QELHELLO, 24);

using HelloPanel = QELHELLO;
enum class Word { clear };
constexpr CommandWord<Word> words[] = {{"%CLEAR", Word::clear}};

class Hello : public PanelServer {
 public:
  Hello() : PanelServer("QELHELLO.QELNODE") {}

 private:
  void serve_screen(Message input) override {
    Screen<HelloPanel> screen(*screen_data(*input));
    if (command_of(screen.header.SDBCMD, words) == Word::clear) screen.panel = {};
    put_cursor(screen.header, HelloPanel::field::NAME);
    set_usual_flags(screen.panel.flags);
    show(*input, screen.output(rc::ok));
  }
};

class PanelFrame : public NodeTest {};

TEST_F(PanelFrame, TheHeadersUtilityTakesItsCommandsAndAnswersWithTheCursorAndTheUsualFlags) {
  Child utility = node.run([] { Hello().run(); });
  ASSERT_TRUE(wait_until_started("QELHELLO"));

  ScreenUser<HelloPanel> user(self, "QELHELLO.QELNODE", "QELHELLO");
  user.header.SDBCFLD = "OTHER";
  user.header.SDBCROW = 3;
  user.panel.NAME = "Kept";
  user.panel.flags = {PanelFlag::changed, PanelFlag::may_not_leave};
  ASSERT_EQ(user.send(""), rc::ok);
  EXPECT_EQ(user.panel.NAME, "Kept");
  EXPECT_EQ(user.answered.SDBCFLD, "NAME");
  EXPECT_EQ(user.answered.SDBCROW, 0);
  EXPECT_EQ(user.panel.flags.bits,
            Flags(PanelFlag::changed, PanelFlag::tell_of_leaving, PanelFlag::remove_panel));

  ASSERT_EQ(user.send("%CLEAR"), rc::ok);
  EXPECT_TRUE(user.panel.NAME.blank());
  EXPECT_EQ(user.panel.flags.bits, Flags(PanelFlag::tell_of_leaving, PanelFlag::remove_panel));
}

TEST(HeldCommand, GoesBackToItsPanelOnceAndThenHoldsNothing) {
  ScreenHeader header{.SDBPTBL = "MAIN", .SDBCMD = "%ERASE"};
  HeldCommand held;
  held.hold(header, "CONFIRM");
  EXPECT_EQ(header.SDBPTBL, "CONFIRM");
  EXPECT_TRUE(held.holding());

  header.SDBCMD = "";
  EXPECT_EQ(held.take(header), "%ERASE");
  EXPECT_EQ(header.SDBPTBL, "MAIN");
  EXPECT_FALSE(held.holding());
  header.SDBPTBL = "OTHER";
  EXPECT_TRUE(held.take(header).blank());
  EXPECT_EQ(header.SDBPTBL, "OTHER");
}

}  // namespace
}  // namespace qel::test
