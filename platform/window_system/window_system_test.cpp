/*
 * Runs the window system through its public calls, on Qt's offscreen platform, and checks what
 * windows are sent and what the queries answer. Windows of the class "Recorder" append their
 * messages to one shared list, which a test clears just before the step it examines and then
 * compares, often in exact order. Where a call does not show enough, the tests look into Desktop
 * for the widget or state behind a handle. Two tests do without the fixture: one for a start
 * without a display, one for the heap.
 */
#include "qel/window_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "platform/window_system/desktop.h"
#include "qel/far.h"

namespace qel {
namespace {

using platform::windowing::Desktop;
using testing::ElementsAre;

// Compared member by member, so an expected message must match in window, number and both
// parameters.
struct Seen {
  WindowHandle window;
  MessageNumber message;
  MessageParameter first;
  MessageParameter second;
  bool operator==(const Seen&) const = default;
};

// Shared by all windows of the recording classes. The fixture empties it before each of its tests.
std::vector<Seen> seen;
// What a recorder answers to the create message. Anything but 0 refuses the window, so a test that
// sets it must put 0 back for the next creation.
MessageResult create_answer = 0;

// Records what it is sent, apart from painting, which it leaves to the default.
MessageResult recorder(WindowHandle window, MessageNumber message, MessageParameter first,
                       MessageParameter second) {
  if (message == window_message::create) {
    seen.push_back({window, message, first, second});
    return create_answer;
  }
  // Paint messages depend on what is shown and when, and would upset the exact lists that the
  // tests expect.
  if (message != window_message::paint) seen.push_back({window, message, first, second});
  return WinDefWindowProc(window, message, first, second);
}

// Answers 7 to one message that the default answers with 0, so a test can tell which of the two
// procedures a window has.
MessageResult other_recorder(WindowHandle window, MessageNumber message, MessageParameter first,
                             MessageParameter second) {
  if (message == window_message::first_of_user) return 7;
  return recorder(window, message, first, second);
}

std::vector<MessageNumber> messages_to(WindowHandle window) {
  std::vector<MessageNumber> numbers;
  for (const Seen& message : seen) {
    if (message.window == window) numbers.push_back(message.message);
  }
  return numbers;
}

// Starts and ends the window system around each test, with a class, an anchor and one message
// queue ready.
class WindowSystem : public testing::Test {
 protected:
  void SetUp() override {
    // Must come before WinInitialize, so that Qt starts without needing a real display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    seen.clear();
    // The 8 window bytes are what the class test reads back and writes up to.
    ASSERT_TRUE(WinRegisterClass(0, "Recorder", recorder, 0, 8));
    anchor_ = WinInitialize(0);
    ASSERT_NE(anchor_, 0u);
    ASSERT_NE(WinCreateMsgQueue(anchor_, 100), 0u);
  }

  void TearDown() override {
    WinDestroyMsgQueue(1);
    WinTerminate(anchor_);
  }

  // A top-level window, visible, 50 from the left and 60 from the bottom of the desktop. The
  // mapping test counts on these two numbers.
  WindowHandle frame(std::int32_t width = 200, std::int32_t height = 100) {
    return WinCreateWindow(desktop_window, "Recorder", "Frame", window_style::visible, 50, 60, width, height,
                           0, top_of_siblings, 1, nullptr, nullptr);
  }
  // The parent is also the owner, so a child is destroyed with it and inherits presentation
  // parameters from it. Each new child goes on top of its siblings.
  WindowHandle child(WindowHandle parent, std::uint16_t identifier, std::int32_t x = 10,
                     std::int32_t y = 20) {
    return WinCreateWindow(parent, "Recorder", "", window_style::visible, x, y, 30, 40, parent,
                           top_of_siblings, identifier, nullptr, nullptr);
  }
  // The handle must belong to a living window, as the result of find is used unchecked. An object
  // window gives null.
  static QWidget* widget(WindowHandle handle) { return Desktop::instance().find(handle)->widget.data(); }

  // Takes messages until `message` arrives for `window`, dispatching all.
  static QueuedMessage run_until(WindowHandle window, MessageNumber message) {
    QueuedMessage taken;
    // A quit message ends the loop too, and is then what the caller gets. The message awaited is
    // dispatched before it is returned.
    while (WinGetMsg(1, &taken, 0, 0, 0)) {
      WinDispatchMsg(1, &taken);
      if (taken.window == window && taken.message == message) return taken;
    }
    return taken;
  }

  AnchorBlock anchor_ = 0;
};

TEST_F(WindowSystem, ClassesAreRegisteredAndReRegisteredForLaterWindows) {
  ClassInformation information;
  ASSERT_TRUE(WinQueryClassInfo(anchor_, "Recorder", &information));
  EXPECT_EQ(information.window_bytes, 8);
  EXPECT_EQ(Far<void>::from_value(information.procedure).get(), reinterpret_cast<void*>(recorder));
  EXPECT_FALSE(WinQueryClassInfo(anchor_, "Nothing", &information));
  // A name that was never registered gives no window.
  EXPECT_EQ(WinCreateWindow(object_window_root, "Nothing", "", 0, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr), 0u);

  const WindowHandle before =
      WinCreateWindow(object_window_root, "Recorder", "", 0, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr);
  // Registering the name again replaces procedure and size for windows made from now on. The
  // window made before keeps its recorder and its 8 bytes.
  ASSERT_TRUE(WinRegisterClass(anchor_, "Recorder", other_recorder, class_style::redraw_on_size, 4));
  const WindowHandle after =
      WinCreateWindow(object_window_root, "Recorder", "", 0, 0, 0, 0, 0, 0, 0, 2, nullptr, nullptr);
  EXPECT_EQ(WinSendMsg(before, window_message::first_of_user, 0, 0), 0u);
  EXPECT_EQ(WinSendMsg(after, window_message::first_of_user, 0, 0), 7u);
  // A long at offset 6 would end at byte 10, past the 4 that the class now gives.
  EXPECT_FALSE(WinSetWindowULong(after, 6, 1)) << "four window bytes now";
  // Offset 4 plus 4 bytes ends exactly at the 8 that the older window still has.
  EXPECT_TRUE(WinSetWindowULong(before, 4, 0x12345678));
  EXPECT_EQ(WinQueryWindowULong(before, 4), 0x12345678u);
  EXPECT_TRUE(WinSetWindowUShort(before, 0, 0xBEEF));
  EXPECT_EQ(WinQueryWindowUShort(before, 0), 0xBEEF);
  EXPECT_EQ(WinQueryWindowUShort(before, window_word::identifier), 1);
}

TEST_F(WindowSystem, CreationAndDestructionFrameAWindowsLife) {
  int data = 0;
  const WindowHandle parent =
      WinCreateWindow(object_window_root, "Recorder", "", 0, 0, 0, 0, 0, 0, 0, 1, &data, nullptr);
  ASSERT_NE(parent, 0u);
  // The create message is the first that a window gets, and it carries the creation data as a far
  // pointer value.
  EXPECT_EQ(seen.at(0), (Seen{parent, window_message::create, Far<int>(&data).value(), 0}));
  const WindowHandle first =
      WinCreateWindow(parent, "Recorder", "", 0, 0, 0, 0, 0, 0, 0, 2, nullptr, nullptr);
  const WindowHandle second =
      WinCreateWindow(parent, "Recorder", "", 0, 0, 0, 0, 0, 0, 0, 3, nullptr, nullptr);

  // The next window refuses its own creation, so the caller gets 0 and the parent gains no child.
  create_answer = 1;
  EXPECT_EQ(WinCreateWindow(parent, "Recorder", "", 0, 0, 0, 0, 0, 0, 0, 4, nullptr, nullptr), 0u);
  create_answer = 0;
  EXPECT_EQ(WinWindowFromID(parent, 4), 0u) << "a refused creation leaves nothing";

  seen.clear();
  // Waits in the queue while its window is destroyed, to show below that it never comes out.
  EXPECT_TRUE(WinPostMsg(first, window_message::first_of_user, 1, 2));
  ASSERT_TRUE(WinDestroyWindow(parent));
  // The parent hears of its end before its children, and the child created later before the
  // earlier one.
  EXPECT_THAT(seen, ElementsAre(Seen{parent, window_message::destroy, 0, 0},
                                Seen{second, window_message::destroy, 0, 0},
                                Seen{first, window_message::destroy, 0, 0}));
  for (const WindowHandle gone : {parent, first, second}) {
    EXPECT_FALSE(WinIsWindow(anchor_, gone));
    EXPECT_FALSE(WinSetWindowPos(gone, 0, 1, 1, 1, 1, position_change::move));
    EXPECT_FALSE(WinDestroyWindow(gone));
  }
  // The post to the destroyed window is dropped; the one after it arrives.
  WinPostMsg(0, window_message::first_of_user + 1, 0, 0);
  QueuedMessage taken;
  ASSERT_TRUE(WinGetMsg(anchor_, &taken, 0, 0, 0));
  EXPECT_EQ(taken.message, window_message::first_of_user + 1);
  const WindowHandle later =
      WinCreateWindow(object_window_root, "Recorder", "", 0, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr);
  // A stale handle therefore cannot come to mean a newer window.
  EXPECT_GT(later, second) << "handles are never reused";
}

TEST_F(WindowSystem, WindowsKnowTheirRelativesInSiblingOrder) {
  const WindowHandle top = frame();
  const WindowHandle a = child(top, 10);
  const WindowHandle b = child(top, 11);
  // Has top as its parent but its sibling a as its owner, which keeps the two relations apart in
  // the checks below.
  const WindowHandle c =
      WinCreateWindow(top, "Recorder", "", 0, 0, 0, 5, 5, a, bottom_of_siblings, 12, nullptr, nullptr);
  // Each child was put on top, so b precedes a, and c was asked to the bottom: the order is b, a,
  // c.
  EXPECT_EQ(WinQueryWindow(top, Relative::first_child), b);
  EXPECT_EQ(WinQueryWindow(b, Relative::next_sibling), a);
  EXPECT_EQ(WinQueryWindow(a, Relative::next_sibling), c);
  EXPECT_EQ(WinQueryWindow(c, Relative::next_sibling), 0u);
  EXPECT_EQ(WinQueryWindow(c, Relative::previous_sibling), a);
  EXPECT_EQ(WinQueryWindow(top, Relative::last_child), c);
  EXPECT_EQ(WinQueryWindow(c, Relative::owner), a);
  EXPECT_EQ(WinQueryWindow(c, Relative::parent), top);
  EXPECT_EQ(WinQueryWindow(top, Relative::parent), desktop_window);
  EXPECT_EQ(WinWindowFromID(top, 11), b);

  // Only the order is asked for, so the zeros for place and size are not applied.
  ASSERT_TRUE(WinSetWindowPos(c, top_of_siblings, 0, 0, 0, 0, position_change::order));
  EXPECT_EQ(WinQueryWindow(top, Relative::first_child), c);
  // The point lies 25 above the bottom, which Qt counts as 75 from the top. Both a and b cover it;
  // c is now topmost but spans only 5 by 5 in the corner.
  EXPECT_EQ(widget(top)->childAt(QPoint(15, 100 - 25)), widget(b)) << "b lies above a where they overlap";

  // Owned windows go with their owner.
  ASSERT_TRUE(WinDestroyWindow(a));
  // Destroying a takes c along although they are siblings, because a owns it. The owner of b is
  // top, so b stays.
  EXPECT_FALSE(WinIsWindow(anchor_, c));
  EXPECT_TRUE(WinIsWindow(anchor_, b));

  const WindowHandle object = WinCreateWindow(object_window_root, "Recorder", "", window_style::visible, 0, 0,
                                              9, 9, 0, 0, 1, nullptr, nullptr);
  EXPECT_FALSE(WinIsWindowVisible(object)) << "object windows are never shown";
  EXPECT_EQ(Desktop::instance().find(object)->widget, nullptr);
  EXPECT_FALSE(WinSetParent(object, top, false)) << "an object window has no widget to show";
  EXPECT_FALSE(WinSetParent(top, b, false)) << "no window goes into one of its own";
}

TEST_F(WindowSystem, PositionsCountFromTheBottomLeft) {
  const WindowHandle top = frame(200, 100);
  const WindowHandle inner = child(top, 10, 10, 20);
  // The top edge in Qt's count is the parent's height less bottom and height: 100 - 20 - 40 = 40.
  EXPECT_EQ(widget(inner)->geometry(), QRect(10, 100 - 20 - 40, 30, 40));

  seen.clear();
  ASSERT_TRUE(WinSetWindowPos(top, 0, 0, 0, 300, 150, position_change::size));
  // The size message gives the old size first, then the new one. The list is exact, so the child
  // inside is sent nothing.
  EXPECT_THAT(
      seen, ElementsAre(Seen{top, window_message::size, make_parameter(200, 100), make_parameter(300, 150)}));
  // The child's widget has to move from 40 to 90 in Qt's count for its bottom to stay at 20.
  EXPECT_EQ(widget(inner)->geometry(), QRect(10, 150 - 20 - 40, 30, 40))
      << "a child keeps its distance from the bottom";
  Rectangle place;
  ASSERT_TRUE(WinQueryWindowPos(inner, &place));
  EXPECT_EQ(place.bottom, 20);
  Rectangle own;
  ASSERT_TRUE(WinQueryWindowRect(top, &own));
  EXPECT_EQ(own.right, 300);
  EXPECT_EQ(own.top, 150);

  const WindowHandle sibling = child(top, 11, 100, 5);
  Point points[] = {{1, 2}, {0, 0}};
  // Both points are mapped in place, so the second must be set again before its next use.
  ASSERT_TRUE(WinMapWindowPoints(inner, sibling, points, 2));
  // Through the shared parent, (1, 2) goes to (11, 22) and then, less the sibling's place, to
  // (-89, 17).
  EXPECT_EQ(points[0].x, 1 + 10 - 100);
  EXPECT_EQ(points[0].y, 2 + 20 - 5);
  points[1] = Point{0, 0};
  ASSERT_TRUE(WinMapWindowPoints(inner, desktop_window, points + 1, 1));
  // The child's place is added to the frame's place on the desktop, which gives (60, 80).
  EXPECT_EQ(points[1].x, 50 + 10);
  EXPECT_EQ(points[1].y, 60 + 20);

  WinShowWindow(top, false);
  EXPECT_FALSE(WinIsWindowVisible(inner)) << "a window shows only while its parents do";
  // Hiding a parent leaves the child's own style bit alone, so the child shows again with it.
  EXPECT_TRUE((WinQueryWindowULong(inner, window_word::style) & window_style::visible) != 0);
}

TEST_F(WindowSystem, FocusMovesWithTwoMessagesAndMakesItsFrameActive) {
  const WindowHandle top = frame();
  const WindowHandle a = child(top, 10);
  const WindowHandle b = child(top, 11);
  // Gives a the focus first, so that the recorded step is a move from one window to another.
  ASSERT_TRUE(WinSetFocus(desktop_window, a));
  seen.clear();
  ASSERT_TRUE(WinSetFocus(desktop_window, b));
  // The window that loses the focus is told first, with 0 as second parameter, then the one that
  // gains it, with 1. Each is given the other's handle.
  EXPECT_THAT(
      seen, ElementsAre(Seen{a, window_message::set_focus, b, 0}, Seen{b, window_message::set_focus, a, 1}));
  EXPECT_EQ(WinQueryFocus(desktop_window), b);
  // The focus is on the child, but the active window is the frame around it.
  EXPECT_EQ(WinQueryActiveWindow(desktop_window), top);
  EXPECT_EQ(widget(top)->focusWidget(), widget(b));

  const WindowHandle object =
      WinCreateWindow(object_window_root, "Recorder", "", 0, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr);
  EXPECT_FALSE(WinSetFocus(desktop_window, object));
  WinDestroyWindow(b);
  // No sibling inherits the focus of a destroyed window.
  EXPECT_EQ(WinQueryFocus(desktop_window), 0u);
}

TEST_F(WindowSystem, PostsFromOtherThreadsWakeTheLoopInOrder) {
  const WindowHandle object =
      WinCreateWindow(object_window_root, "Recorder", "", 0, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr);
  std::thread poster([object] {
    // The running count travels as a parameter, so a post that is lost, doubled or out of order
    // shows at once.
    for (MessageParameter count = 0; count < 1000; ++count)
      WinPostMsg(object, window_message::first_of_user, count, 0);
    WinPostMsg(object, window_message::quit, 0, 5);
  });
  QueuedMessage taken;
  MessageParameter expected = 0;
  // The quit message makes WinGetMsg return false and stays in taken, where its parameter is read
  // after the loop.
  while (WinGetMsg(anchor_, &taken, 0, 0, 0)) {
    EXPECT_EQ(taken.first, expected++);
    WinDispatchMsg(anchor_, &taken);
  }
  poster.join();
  // Counts 0 to 999 have come, which leaves the expected next one at 1000.
  EXPECT_EQ(expected, 1000u);
  EXPECT_EQ(taken.second, 5u) << "the quit message comes with its parameters";
}

TEST_F(WindowSystem, ShownWindowsAreAskedToPaintAfterThePosts) {
  // The frame is shown before the post is made, yet its paint message comes second: posts go
  // first.
  const WindowHandle top = frame();
  WinPostMsg(top, window_message::first_of_user, 0, 0);
  QueuedMessage taken;
  ASSERT_TRUE(WinGetMsg(anchor_, &taken, 0, 0, 0));
  EXPECT_EQ(taken.message, window_message::first_of_user);
  ASSERT_TRUE(WinGetMsg(anchor_, &taken, 0, 0, 0));
  EXPECT_EQ(taken.message, window_message::paint);
  WinDispatchMsg(anchor_, &taken);
  // Without this the window would be asked to paint again and again.
  EXPECT_FALSE(Desktop::instance().find(top)->invalid) << "the default painting leaves nothing to paint";
}

TEST_F(WindowSystem, InputBecomesMessagesOfTheWindow) {
  const WindowHandle top = frame(200, 100);
  const WindowHandle field = child(top, 10, 10, 20);
  // Keys go to the window with the focus, not to the widget that Qt hands them to.
  ASSERT_TRUE(WinSetFocus(desktop_window, field));
  seen.clear();

  // Qt's y of 32 in a widget 40 high is 7 counted from the bottom, as checked below.
  QTest::mouseClick(widget(field), Qt::LeftButton, Qt::NoModifier, QPoint(3, 40 - 1 - 7));
  QTest::keyClick(widget(field), Qt::Key_A);
  QTest::keyClick(widget(field), Qt::Key_PageDown, Qt::ShiftModifier);
  QTest::keyClick(widget(field), Qt::Key_F1);
  // Only posts a close message. Waiting for it also dispatches the clicks and keys posted earlier,
  // which fills the list.
  widget(top)->close();
  const QueuedMessage close = run_until(top, window_message::close);
  EXPECT_EQ(close.window, top);
  QueuedMessage quit;
  EXPECT_FALSE(WinGetMsg(anchor_, &quit, 0, 0, 0));
  EXPECT_EQ(quit.first, top) << "the default for a close names the window that closes";

  const std::vector<MessageNumber> numbers = messages_to(field);
  EXPECT_THAT(numbers, testing::IsSupersetOf({window_message::button1_down, window_message::button1_up,
                                              window_message::character, window_message::help}));
  for (const Seen& message : seen) {
    if (message.message == window_message::button1_down) {
      EXPECT_EQ(message.first, make_parameter(3, 7)) << "counted from the bottom left";
    }
  }
  std::vector<Seen> keys;
  std::ranges::copy_if(seen, std::back_inserter(keys),
                       [](const Seen& message) { return message.message == window_message::character; });
  // A press and a release each for the letter and for Page Down. F1 becomes a help message instead
  // and adds none.
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(low_word(keys[0].first), key_flag::character);
  EXPECT_EQ(keys[0].second, make_parameter('a', 0));
  EXPECT_EQ(low_word(keys[1].first), key_flag::character | key_flag::key_up);
  EXPECT_EQ(low_word(keys[2].first), key_flag::virtual_key | key_flag::shift);
  // Page Down has no printable text, so the character half is 0 and only the virtual key tells it.
  EXPECT_EQ(keys[2].second, make_parameter(0, virtual_key::page_down));
}

TEST_F(WindowSystem, PresentationParametersPassToOwnedWindowsWithoutTheirOwn) {
  const WindowHandle top = frame();
  const WindowHandle plain = child(top, 10);
  const WindowHandle own_colour = child(top, 11);
  const std::int32_t red = 0xFF0000;
  const ColourIndex dark_blue = colour::dark_blue;
  // From here this child has its own colour but no index, and the two changes at the frame must
  // part on that.
  ASSERT_TRUE(WinSetPresParam(own_colour, presentation::background_colour, 4, &red));
  seen.clear();
  ASSERT_TRUE(WinSetPresParam(top, presentation::background_colour_index, 4, &dark_blue));
  ASSERT_TRUE(WinSetPresParam(top, presentation::background_colour, 4, &red));
  // One message for the index and one for the colour, both set at the owner.
  EXPECT_EQ(messages_to(plain),
            (std::vector{window_message::presentation_changed, window_message::presentation_changed}));
  EXPECT_EQ(messages_to(own_colour), std::vector{window_message::presentation_changed})
      << "only the index, which it has not of its own";

  std::uint32_t found = 0;
  std::int32_t value = 0;
  // The child has no entry, so the answer comes from its owner, and found tells which attribute
  // matched.
  EXPECT_EQ(WinQueryPresParam(plain, presentation::background_colour_index, 0, &found, 4, &value,
                              presentation_query::first_is_index),
            4u);
  EXPECT_EQ(found, presentation::background_colour_index);
  EXPECT_EQ(value, 0x000080) << "the index comes as its colour";
  // The owner does have this colour, but the search may not leave the child.
  EXPECT_EQ(WinQueryPresParam(plain, presentation::background_colour, 0, &found, 4, &value,
                              presentation_query::not_inherited),
            0u);
  const char font[] = "10.Helv";
  ASSERT_TRUE(WinSetPresParam(plain, presentation::font_name_and_size, sizeof font, font));
  char name[4];
  // The font takes 8 bytes with its terminator. A buffer of 4 gets the first 4 and no terminator.
  EXPECT_EQ(WinQueryPresParam(plain, presentation::font_name_and_size, 0, nullptr, sizeof name, name, 0), 4u);
}

TEST_F(WindowSystem, TheDisplayTellsItsSizesAndDialogUnits) {
  EXPECT_EQ(WinQuerySysValue(desktop_window, SystemValue::icon_size), 32);
  EXPECT_GT(WinQuerySysValue(desktop_window, SystemValue::screen_height), 0);
  Point point{640, 480};
  ASSERT_TRUE(WinMapDlgPoints(desktop_window, &point, 1, false));
  EXPECT_LT(point.x, 640) << "a dialog unit is wider than a pixel";
  EXPECT_LT(point.y, 480);
  ASSERT_TRUE(WinMapDlgPoints(desktop_window, &point, 1, true));
  // Converting to dialog units and back rounds to whole units, so the pixels return only roughly.
  EXPECT_NEAR(point.x, 640, 10);
  const int before = Desktop::instance().alarms;
  WinAlarm(desktop_window, 0);
  // Compared with the count before the call, as the Desktop instance outlives a single test.
  EXPECT_EQ(Desktop::instance().alarms, before + 1);
  EXPECT_EQ(WinQuerySysColor(desktop_window, colour::red, 0), 0xFF0000);
}

// Stands outside the fixture, whose SetUp would choose the offscreen platform and create the
// queue.
TEST(WindowSystemWithoutDisplay, InitializingFailsWithoutEndingTheProcess) {
  unsetenv("QT_QPA_PLATFORM");
  // The test counts on no display server answering here.
  setenv("DISPLAY", ":3791", 1);
  EXPECT_EQ(WinInitialize(0), 0u);
  EXPECT_EQ(WinCreateMsgQueue(0, 10), 0u);
  EXPECT_TRUE(WinRegisterClass(0, "Early", recorder, 0, 0)) << "classes need no display";
  EXPECT_EQ(WinCreateWindow(desktop_window, "Early", "", 0, 0, 0, 1, 1, 0, 0, 1, nullptr, nullptr), 0u);
}

}  // namespace
}  // namespace qel

namespace qel {
namespace {

TEST(Heap, GivesSixteenBitOffsetsBeyondTheSizeAskedForAndTakesThemBack) {
  const HeapHandle heap = WinCreateHeap(0, 4096, 0, 0, 0, 1);
  ASSERT_NE(heap, 0u);
  std::vector<HeapOffset> blocks;
  // A hundred blocks of 100 bytes make 10,000, well over the size given at creation.
  for (int count = 0; count < 100; ++count) {
    const HeapOffset block = WinAllocMem(heap, 100);
    ASSERT_NE(block, 0) << "not limited to the 4,096 bytes asked for";
    blocks.push_back(block);
  }
  EXPECT_EQ(std::set(blocks.begin(), blocks.end()).size(), blocks.size());
  auto* bytes = static_cast<std::uint8_t*>(platform::heap_address(heap, blocks[1]));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[0], 0) << "a block comes cleared";
  // The last byte of one block is written and the first of the next read, where an overlap would
  // show.
  bytes[99] = 7;
  EXPECT_EQ(static_cast<std::uint8_t*>(platform::heap_address(heap, blocks[2]))[0], 0)
      << "blocks do not overlap";
  // Success is 0; a failure hands back the offset it was given.
  EXPECT_EQ(WinFreeMem(heap, blocks[1], 100), 0);
  EXPECT_EQ(WinFreeMem(heap, blocks[1], 100), blocks[1]) << "freed once only";
  EXPECT_EQ(platform::heap_address(heap, blocks[1]), nullptr);
  // 60 bytes fit into the 100 just freed, so the same offset comes back.
  EXPECT_EQ(WinAllocMem(heap, 60), blocks[1]) << "the gap is used again";
  // Takes blocks until the heap refuses one.
  while (WinAllocMem(heap, 1000) != 0) {
  }
  EXPECT_EQ(WinAllocMem(heap, 65535), 0) << "a full heap gives 0";
  EXPECT_TRUE(WinDestroyHeap(heap));
  // A destroyed heap's handle gives no memory.
  EXPECT_EQ(WinAllocMem(heap, 2), 0);
}

}  // namespace
}  // namespace qel
