/*
 * Loads the library by name, registers its class twice, and compares sampled pixels of windows in
 * two sizes with the colours expected there.
 */
#include "ui/udefdemo/udefdemo.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/processes/programs.h"
#include "platform/window_system/desktop.h"

namespace qel {
namespace {

// A pixel counted from the bottom left.
QRgb pixel(WindowHandle window, int x, int y) {
  // QImage counts its rows from the top, so y is turned over: in an image 100 high, y 10 is row
  // 89. The mask drops the alpha byte.
  const QImage& image = platform::windowing::Desktop::instance().find(window)->image;
  return image.pixel(x, image.height() - 1 - y) & 0xFFFFFF;
}

TEST(SampleClass, RegistersOnEveryCallAndDrawsTheFlagToTheWindowsSize) {
  // Qt reads this variable when its application object is created, so it has to be set first.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ASSERT_NE(WinInitialize(0), 0u);
  ASSERT_NE(WinCreateMsgQueue(1, 0), 0u);
  // As the windowed interface does it: by the library's name.
  const std::optional<platform::Module> library = platform::Module::load("UDEFDEMO");
  ASSERT_TRUE(library);
  auto* initialize = library->entry<std::uint16_t()>("INITUDEF");
  ASSERT_NE(initialize, nullptr);
  EXPECT_EQ(initialize(), 0);
  EXPECT_EQ(initialize(), 0);
  ClassInformation information;
  ASSERT_TRUE(WinQueryClassInfo(0, sample_class, &information));

  for (const int scale : {1, 2}) {
    const WindowHandle window =
        WinCreateWindow(desktop_window, sample_class, "", window_style::visible, 0, 0, 200 * scale,
                        100 * scale, 0, top_of_siblings, 1, nullptr, nullptr);
    ASSERT_NE(window, 0u);
    // Forces the painting to happen now, before the pixels are read.
    WinUpdateWindow(window);
    EXPECT_EQ(pixel(window, 10 * scale, 10 * scale), 0xFFFFFFu) << "white";
    EXPECT_EQ(pixel(window, 100 * scale, 50 * scale), 0xFF0000u) << "the cross";
    // Scaled with the window, this stays at 2.5 percent across and 28 percent up, inside the first
    // dark-blue triangle.
    EXPECT_EQ(pixel(window, 5 * scale, 28 * scale), 0x000080u) << "dark blue";
    EXPECT_EQ(pixel(window, 40 * scale, 16 * scale), 0xFF0000u) << "the bar";
  }
  WinTerminate(1);
}

}  // namespace
}  // namespace qel
