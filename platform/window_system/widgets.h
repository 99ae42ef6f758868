// For the toolkit and the container control, which show Qt's own widgets inside windows of ours.
#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

#include "qel/window_system.h"

namespace qel::platform::windowing {

// The widget that shows a window, or null for an object window and a stale handle. A widget put inside it
// is deleted with it.
QWidget* widget_of(WindowHandle window);
// The window of ours that a widget lies in, or 0.
WindowHandle window_containing(const QWidget* widget);
// The picture of a bitmap or pointer handle, or nothing for a handle that is none.
std::optional<QImage> bitmap_image(BitmapHandle bitmap);
// A picture of the toolkit's as a bitmap of the window system.
BitmapHandle add_bitmap(QImage image);

}  // namespace qel::platform::windowing
