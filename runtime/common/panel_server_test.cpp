/*
 * Runs a small panel utility in a child process and talks to it as a screen user, then checks the
 * held command and the template options without a node. The utility clears its panel on command,
 * sets the cursor and the usual flags, and answers. The options test carries a group request to
 * transfer form and back and compares the bytes.
 */
#include "qel/panel_server.h"

#include <cstring>

#include "qel/groups.h"
#include "qel/panel_data.h"
#include "qel/record_template.h"
#include "qel/templates.h"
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
// Twenty characters of name and the flags after them, with no other bytes in the struct.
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
    // Clearing resets the flags too, so it must come before the usual flags are set.
    if (command_of(screen.header.SDBCMD, words) == Word::clear) screen.panel = {};
    put_cursor(screen.header, HelloPanel::field::NAME);
    set_usual_flags(screen.panel.flags);
    show(*input, screen.output(rc::ok));
  }
};

class PanelFrame : public NodeTest {};

TEST_F(PanelFrame, TheHeadersUtilityTakesItsCommandsAndAnswersWithTheCursorAndTheUsualFlags) {
  Child utility = node.run([] { Hello().run(); });
  // The child starts on its own time, so nothing is sent until the node knows it as started.
  ASSERT_TRUE(wait_until_started("QELHELLO"));

  ScreenUser<HelloPanel> user(self, "QELHELLO.QELNODE", "QELHELLO");
  // A cursor unlike the expected one shows that the utility, and not the user's own header,
  // supplied the answer.
  user.header.SDBCFLD = "OTHER";
  user.header.SDBCROW = 3;
  user.panel.NAME = "Kept";
  // One flag from outside the usual ones, which must survive, and one that the utility must clear.
  user.panel.flags = {PanelFlag::changed, PanelFlag::may_not_leave};
  ASSERT_EQ(user.send(""), rc::ok);
  EXPECT_EQ(user.panel.NAME, "Kept");
  EXPECT_EQ(user.answered.SDBCFLD, "NAME");
  EXPECT_EQ(user.answered.SDBCROW, 0);
  EXPECT_EQ(user.panel.flags.bits,
            Flags(PanelFlag::changed, PanelFlag::tell_of_leaving, PanelFlag::remove_panel));

  // The flag changed came back with the first answer, and now goes because the whole panel is
  // emptied.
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

  // The confirming input brings no command of its own, so the one returned by take can only be the
  // held one.
  header.SDBCMD = "";
  EXPECT_EQ(held.take(header), "%ERASE");
  EXPECT_EQ(header.SDBPTBL, "MAIN");
  EXPECT_FALSE(held.holding());
  // A second take must not bring MAIN back over a panel chosen since.
  header.SDBPTBL = "OTHER";
  EXPECT_TRUE(held.take(header).blank());
  EXPECT_EQ(header.SDBPTBL, "OTHER");
}

// The options that a group program converts its requests with: nothing of what the block held before, the
// header's words, and a layout in which the group records convert both ways unchanged.
TEST(ReceivedOptions, AreClearedAlignedAndTakeTheHeadersWords) {
  MessageHeader message{};
  // Three different values, so that words stored in the wrong order would be noticed.
  message.selector = 0x1111;
  message.encode_representation = 0x2222;
  message.MSGCODEPAGE = 850;
  TemplateOptions options;
  // The pattern makes any field that the call leaves untouched differ from the expected zeros and
  // nulls.
  std::memset(static_cast<void*>(&options), 0xA5, sizeof options);
  init_tmplt_optns(&message, &options);
  EXPECT_EQ(options.aligned, 1);
  EXPECT_EQ(options.header_words[0], 0x2222);
  EXPECT_EQ(options.header_words[1], 850);
  EXPECT_EQ(options.header_words[2], 0x1111);
  EXPECT_EQ(options.elements, nullptr);
  EXPECT_EQ(options.second, nullptr);
  EXPECT_EQ(options.selector, nullptr);
  EXPECT_EQ(options.consumed + options.produced + options.received_in_transfer_form + options.descriptors,
            0u);

  // Initialised as a whole, because the comparison at the end also covers the members and results
  // that are not set here.
  alignas(8) GroupMaintenance request{};
  request.group = "CREW";
  request.node = "NODEB";
  request.count = 2;
  request.function = GroupFunction::add_members;
  request.members[0] = {.name = "R1.NODEA", .type = SlotType::resource};
  request.members[1] = {.name = "G2.NODEB", .type = SlotType::group};
  request.results[1] = 1348;
  options.elements = template_of<GroupMaintenance>().elements().data();
  // Twice the size of the struct leaves room for a transfer form longer than the struct itself.
  std::vector<std::byte> transfer(sizeof request * 2);
  ASSERT_EQ(QEL_ENCODE(&options, &request, transfer.data(), static_cast<std::uint32_t>(transfer.size())),
            rc::ok);
  // Options are prepared afresh for each direction, which also drops elements, so it has to be set
  // again.
  init_tmplt_optns(&message, &options);
  options.elements = template_of<GroupMaintenance>().elements().data();
  alignas(8) GroupMaintenance back;
  ASSERT_EQ(QEL_DECODE(&options, transfer.data(), &back, sizeof back), rc::ok);
  // The target was not initialised, so the decoder must have filled it to its full size before the
  // bytes are compared.
  EXPECT_EQ(options.produced, sizeof back);
  EXPECT_EQ(std::memcmp(&back, &request, sizeof back), 0);
}

}  // namespace
}  // namespace qel::test
