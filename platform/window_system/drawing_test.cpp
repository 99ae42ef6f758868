/*
 * Checks the drawing calls by rendering into a window and reading its pixels back. The fixture
 * starts and ends a window session around each test, and its window helper has the class procedure
 * painter draw a known picture before it returns. Tests then compare that picture, or get a
 * presentation space of their own and draw over it. Painter leaves the region it was asked to
 * paint in a shared variable, which tests read after a paint. Drawing coordinates count from the
 * bottom left, whereas the image that is read back counts from the top.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <cstring>

#include "platform/window_system/desktop.h"
#include "qel/window_system.h"

namespace qel {
namespace {

using platform::windowing::Desktop;

// Written by painter through WinBeginPaint, so it holds the region of the latest paint and means
// something to a test only after one has run.
Rectangle painted_region;

// Integer division rounds down, and the window's left and bottom must be 0. For a window of 200 by
// 100, percent(43, 38) gives (86, 38); at twice the size it gives (172, 76).
Point percent(std::int32_t x, std::int32_t y, const Rectangle& window) {
  return Point{x * window.right / 100, y * window.top / 100};
}

// A white field with a dark-blue triangle in the lower left quarter of a red window, a dotted line and a
// text with a mnemonic across the top.
MessageResult painter(WindowHandle window, MessageNumber message, MessageParameter first,
                      MessageParameter second) {
  if (message != window_message::paint) return WinDefWindowProc(window, message, first, second);
  const PresentationSpace space = WinBeginPaint(window, 0, &painted_region);
  Rectangle whole;
  WinQueryWindowRect(window, &whole);
  WinFillRect(space, &whole, colour::red);
  // The move sets the start of the figure, so the first line of the loop has no length. No line
  // leads back to the first vertex; closing the figure is left to GpiEndArea.
  const auto area = [&](ColourIndex colour, std::initializer_list<Point> vertices) {
    GpiSetColor(space, colour);
    GpiMove(space, vertices.begin());
    GpiBeginArea(space, 1);
    for (const Point& vertex : vertices) GpiLine(space, &vertex);
    GpiEndArea(space);
  };
  area(colour::white,
       {percent(0, 0, whole), percent(0, 38, whole), percent(43, 38, whole), percent(43, 0, whole)});
  area(colour::dark_blue, {percent(0, 12, whole), percent(20, 32, whole), percent(0, 32, whole)});
  GpiSetColor(space, colour::black);
  GpiSetLineType(space, line_type::dotted);
  // Two below the top edge: row 98 in a window 100 high, the row in which the dots are counted.
  const Point from{0, whole.top - 2};
  const Point to{whole.right - 1, whole.top - 2};
  GpiMove(space, &from);
  GpiLine(space, &to);
  // This box and the framed one below have fixed coordinates and don't grow with the window,
  // unlike the shapes placed by percent.
  Rectangle text_box{100, 0, whole.right, 30};
  WinDrawText(
      space, -1, "~Save", &text_box, colour::black, colour::white,
      text_flag::mnemonic | text_flag::erase_rectangle | text_flag::centre | text_flag::vertical_centre);
  Rectangle framed{60, 60, 90, 90};
  WinDrawBorder(space, &framed, 2, 2, colour::dark_green, colour::yellow, border_flag::fill_inside);
  WinEndPaint(space);
  return 0;
}

class Drawing : public testing::Test {
 protected:
  void SetUp() override {
    // Must come before WinInitialize, as Qt chooses its platform plugin when the application
    // object is created. With the offscreen plugin the tests need no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(WinRegisterClass(0, "Painter", painter, 0, 0));
    ASSERT_NE(WinInitialize(0), 0u);
    ASSERT_NE(WinCreateMsgQueue(1, 0), 0u);
  }
  void TearDown() override { WinTerminate(1); }

  WindowHandle window(std::int32_t width, std::int32_t height) {
    // The window is created visible and updated at once, so painter has run when the handle is
    // returned. Tests read pixels and painted_region straight afterwards without a message loop.
    const WindowHandle handle = WinCreateWindow(desktop_window, "Painter", "", window_style::visible, 0, 0,
                                                width, height, 0, top_of_siblings, 1, nullptr, nullptr);
    WinUpdateWindow(handle);
    return handle;
  }
  // A pixel counted from the bottom left.
  static QRgb pixel(WindowHandle handle, int x, int y) {
    // The handle must name a window the desktop still knows. In an image 100 high, y = 98 reads
    // row 1 and y = 0 reads row 99; the mask drops alpha so that plain RGB values compare equal.
    const QImage& image = Desktop::instance().find(handle)->image;
    return image.pixel(x, image.height() - 1 - y) & 0xFFFFFF;
  }
};

TEST_F(Drawing, ShapesLandWhereTheyAreCountedFromTheBottomLeft) {
  // The second size shows that the shapes follow the window: the point (5, 28) in the triangle
  // becomes (10, 56) in a window of 400 by 200.
  for (const int scale : {1, 2}) {
    const WindowHandle handle = window(200 * scale, 100 * scale);
    EXPECT_EQ(painted_region.right, 200 * scale) << "the whole window was to be painted";
    EXPECT_EQ(pixel(handle, 10 * scale, 10 * scale), 0xFFFFFFu);
    EXPECT_EQ(pixel(handle, 100 * scale, 50 * scale), 0xFF0000u);
    EXPECT_EQ(pixel(handle, 5 * scale, 28 * scale), 0x000080u);
    EXPECT_EQ(pixel(handle, 0, 0), 0xFFFFFFu) << "an area holds its outline";
    // The framed box stays at 60 to 90 whatever the window's size, so its points are not scaled.
    // Its border is 2 wide: column 61 lies in it and column 59 just outside.
    if (scale == 1) {
      EXPECT_EQ(pixel(handle, 75, 75), 0xFFFF00u) << "inside the border";
      EXPECT_EQ(pixel(handle, 61, 75), 0x008000u) << "the border";
      EXPECT_EQ(pixel(handle, 59, 75), 0xFF0000u) << "outside the border";
    }
  }
}

TEST_F(Drawing, DottedLinesAndTextsDrawWhatTheySay) {
  const WindowHandle handle = window(200, 100);
  int dots = 0;
  // Each black pixel adds one. A solid line would give about 200 and a missing one 0, so the two
  // bounds rule out both.
  for (int x = 0; x < 200; ++x) dots += pixel(handle, x, 98) == 0;
  EXPECT_GT(dots, 40);
  EXPECT_LT(dots, 160) << "a dotted line leaves gaps";
  int ink = 0;
  int erased = 0;
  for (int x = 100; x < 200; ++x) {
    for (int y = 0; y < 30; ++y) {
      // Red is what lies under the text box before it is erased, so neither red nor white counts
      // as ink; smoothed glyph edges do. The box has 100 * 30 = 3000 pixels, most of which must
      // turn white.
      ink += pixel(handle, x, y) != 0xFFFFFFu && pixel(handle, x, y) != 0xFF0000u;
      erased += pixel(handle, x, y) == 0xFFFFFFu;
    }
  }
  EXPECT_GT(ink, 20) << "the text shows";
  EXPECT_GT(erased, 2000) << "on its erased rectangle";
}

TEST_F(Drawing, RegionsToPaintAddUpUntilPainted) {
  const WindowHandle handle = window(200, 100);
  const Rectangle first{10, 10, 20, 20};
  const Rectangle second{50, 5, 60, 15};
  // The first paint inside window() has used up the initial region, so just these two rectangles
  // are pending.
  WinInvalidateRect(handle, &first, false);
  WinInvalidateRect(handle, &second, false);
  QueuedMessage message;
  ASSERT_TRUE(WinGetMsg(1, &message, 0, 0, 0));
  EXPECT_EQ(message.message, window_message::paint);
  WinDispatchMsg(1, &message);
  // One message covers both rectangles with the box around them: left min(10, 50), bottom min(10,
  // 5), right max(20, 60), top max(20, 15).
  EXPECT_EQ(painted_region.left, 10);
  EXPECT_EQ(painted_region.bottom, 5);
  EXPECT_EQ(painted_region.right, 60);
  EXPECT_EQ(painted_region.top, 20);
  // A colour outside the table yields the nearest entry: 0xF0 is 15 away from blue's 0xFF but 112
  // from dark blue's 0x80.
  EXPECT_EQ(GpiQueryColorIndex(0, 0, 0x0000F0), colour::blue);
}

}  // namespace
}  // namespace qel

namespace qel {
namespace {

TEST_F(Drawing, AnArcThroughThreePointsIsDrawnOrBoundsAnArea) {
  const WindowHandle handle = window(200, 100);
  const PresentationSpace space = WinGetPS(handle);
  const Rectangle whole{0, 0, 200, 100};
  // Wipes out painter's picture, so that the pixels checked below come from the arcs alone.
  WinFillRect(space, &whole, colour::white);
  // The upper half of a circle of radius 40 about (50, 50), filled as an area with its diameter.
  GpiSetColor(space, colour::blue);
  const Point left{10, 50};
  GpiMove(space, &left);
  GpiBeginArea(space, 0);
  // The arc starts at the current position, passes through the first point and ends at the second.
  // As both ends lie on a diameter, the middle point decides which half is drawn. The line back to
  // the start then closes the area.
  const Point upper[] = {{50, 90}, {90, 50}};
  EXPECT_EQ(GpiPointArc(space, upper), 1);
  GpiLine(space, &left);
  GpiEndArea(space);
  // The lower half of the circle about (150, 50), drawn as a line the other way round.
  GpiSetColor(space, colour::red);
  const Point right{190, 50};
  GpiMove(space, &right);
  const Point lower[] = {{150, 10}, {110, 50}};
  EXPECT_EQ(GpiPointArc(space, lower), 1);
  WinReleasePS(space);

  EXPECT_EQ(pixel(handle, 50, 80), 0x0000FFu) << "inside the upper half";
  EXPECT_EQ(pixel(handle, 50, 40), 0xFFFFFFu) << "below the diameter";
  // (15, 85) is about 49 from the centre (50, 50), outside the radius of 40 yet inside the square
  // around the circle, so a filled box would fail here.
  EXPECT_EQ(pixel(handle, 15, 85), 0xFFFFFFu) << "beyond the arc";
  EXPECT_EQ(pixel(handle, 150, 10), 0xFF0000u) << "on the lower arc";
  EXPECT_EQ(pixel(handle, 150, 90), 0xFFFFFFu) << "no upper arc on the right";
  EXPECT_EQ(pixel(handle, 150, 30), 0xFFFFFFu) << "a line, not an area";
}

TEST_F(Drawing, TextsTakeTheLogicalFontSelectedElseTheWindowsFont) {
  const WindowHandle handle = window(200, 100);
  const auto metrics_of = [](PresentationSpace space) {
    FontMetrics metrics{};
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this lambda
    // returns the metrics.
    EXPECT_TRUE(GpiQueryFontMetrics(space, sizeof metrics, &metrics));
    return metrics;
  };
  PresentationSpace space = WinGetPS(handle);
  const FontMetrics plain = metrics_of(space);
  WinReleasePS(space);
  const char large[] = "24.DejaVu Sans";
  // The size includes the terminating zero. The space is released before and fetched again after,
  // so the metrics that follow come from a space obtained with the new font in place.
  ASSERT_TRUE(WinSetPresParam(handle, presentation::font_name_and_size, sizeof large, large));
  space = WinGetPS(handle);
  const FontMetrics window_font = metrics_of(space);
  EXPECT_STREQ(window_font.face, "DejaVu Sans");
  EXPECT_GT(window_font.max_baseline_extent, plain.max_baseline_extent) << "the window's font";

  FontAttributes small{};
  small.length = sizeof small;
  std::strcpy(small.face, "DejaVu Sans");
  small.max_baseline_extent = 12;
  small.selection = font_selection::bold;
  EXPECT_EQ(GpiCreateLogFont(space, "SMALL", 3, &small), font_match::exact);
  EXPECT_FALSE(GpiSetCharSet(space, 4)) << "no such font";
  ASSERT_TRUE(GpiSetCharSet(space, 3));
  const FontMetrics selected = metrics_of(space);
  EXPECT_LE(selected.max_baseline_extent, 12);
  EXPECT_GE(selected.max_baseline_extent, 8);
  EXPECT_EQ(selected.selection, font_selection::bold);
  EXPECT_FALSE(GpiDeleteSetId(space, 3)) << "while it is selected";
  // Set 0 goes back to the window's font. That must happen before the delete, which is refused
  // while set 3 is selected.
  ASSERT_TRUE(GpiSetCharSet(space, 0));
  EXPECT_EQ(metrics_of(space).max_baseline_extent, window_font.max_baseline_extent);
  EXPECT_TRUE(GpiDeleteSetId(space, 3));
  WinReleasePS(space);
}

TEST_F(Drawing, AMemorySpaceDrawsIntoABitmapThatIsCopiedStretchedAndGreyed) {
  const WindowHandle handle = window(200, 100);
  const DeviceContext context = DevOpenDC(1, device_type::memory, "*", 0, nullptr, 0);
  ASSERT_NE(context, 0u);
  const PresentationSpace memory = GpiCreatePS(1, context, nullptr, 0);
  ASSERT_NE(memory, 0u);
  BitmapHeader header;
  header.width = 20;
  header.height = 10;
  const BitmapHandle bitmap = GpiCreateBitmap(memory, &header, 0, nullptr, nullptr);
  ASSERT_NE(bitmap, 0u);
  // The result is the bitmap selected before, here none.
  EXPECT_EQ(GpiSetBitmap(memory, bitmap), 0u);
  // The left half blue, the right half green, counted from the bitmap's bottom left.
  const Rectangle left{0, 0, 10, 10};
  const Rectangle right{10, 0, 20, 10};
  WinFillRect(memory, &left, colour::blue);
  WinFillRect(memory, &right, colour::green);

  const PresentationSpace shown = WinGetPS(handle);
  // The first two points bound the target and the third is the source's lower left corner. Both
  // are 20 by 10, so column 105 shows source column 5, which is blue, and column 115 shows column
  // 15, which is green.
  const Point copy[] = {{100, 50}, {120, 60}, {0, 0}};
  EXPECT_EQ(GpiBitBlt(shown, memory, 3, copy, raster_operation::source_copy, 0), 1);
  const Rectangle stretched{0, 0, 40, 20};
  EXPECT_TRUE(WinDrawBitmap(shown, bitmap, nullptr, &stretched, 0, 0, bitmap_flag::stretch));
  GpiSetColor(shown, colour::pale_grey);
  const Point greyed[] = {{150, 50}, {170, 60}, {0, 0}};
  EXPECT_EQ(GpiBitBlt(shown, memory, 3, greyed, raster_operation::pattern_paint, 0), 1);
  WinReleasePS(shown);

  EXPECT_EQ(pixel(handle, 105, 55), 0x0000FFu);
  EXPECT_EQ(pixel(handle, 115, 55), 0x00FF00u);
  EXPECT_EQ(pixel(handle, 121, 55), 0xFF0000u) << "nothing beyond the copy";
  EXPECT_EQ(pixel(handle, 15, 10), 0x0000FFu) << "stretched to twice the size";
  EXPECT_EQ(pixel(handle, 25, 10), 0x00FF00u);
  // Both pixels come from blue source columns, 0 and 1, so a plain copy would make them equal; the
  // difference comes from the pattern.
  EXPECT_NE(pixel(handle, 150, 50), pixel(handle, 151, 50)) << "every other pixel greyed";
  EXPECT_FALSE(GpiDeleteBitmap(bitmap)) << "still selected";
  // Selecting none hands the bitmap back and frees it for deletion. The space is then destroyed
  // before the device context it was created on.
  EXPECT_EQ(GpiSetBitmap(memory, 0), bitmap);
  EXPECT_TRUE(GpiDeleteBitmap(bitmap));
  EXPECT_TRUE(GpiDestroyPS(memory));
  EXPECT_TRUE(DevCloseDC(context));
}

}  // namespace
}  // namespace qel

namespace qel {
namespace {

TEST_F(Drawing, AClipRegionLimitsTheDrawingUntilTheSavedStateComesBack) {
  const WindowHandle handle = window(200, 100);
  const PresentationSpace space = WinGetPS(handle);
  GpiSetColor(space, colour::blue);
  const std::int32_t level = GpiSavePS(space);
  ASSERT_EQ(level, 1);
  const Rectangle inside{10, 10, 30, 20};
  const RegionHandle region = GpiCreateRegion(space, 1, &inside);
  ASSERT_NE(region, 0u);
  // A value other than 0 to start with, so the check below proves that the call wrote its answer.
  RegionHandle before = 99;
  ASSERT_EQ(GpiSetClipRegion(space, region, &before), 1);
  EXPECT_EQ(before, 0u);
  GpiSetColor(space, colour::green);
  const Rectangle whole{0, 0, 200, 100};
  WinFillRect(space, &whole, colour::green);
  EXPECT_EQ(pixel(handle, 15, 15), 0x00FF00u);
  EXPECT_EQ(pixel(handle, 50, 50), 0xFF0000u) << "outside the region nothing changed";
  // Brings back both the colour and the clipping saved at level 1. That was the sole saved state,
  // so a second restore fails, and the region is no longer in use when it is destroyed.
  ASSERT_TRUE(GpiRestorePS(space, restore_last));
  EXPECT_EQ(GpiQueryColor(space), colour::blue);
  WinFillRect(space, &whole, colour::yellow);
  EXPECT_EQ(pixel(handle, 50, 50), 0xFFFF00u) << "the region went with the restored state";
  EXPECT_FALSE(GpiRestorePS(space, restore_last));
  EXPECT_TRUE(GpiDestroyRegion(space, region));
  WinReleasePS(space);
}

}  // namespace
}  // namespace qel
