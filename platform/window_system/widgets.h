// For the toolkit and the container control, which show Qt's own widgets inside windows of ours.
#pragma once

#include <QWidget>

#include "qel/window_system.h"

namespace qel::platform::windowing {

// The widget that shows a window, or null for an object window and a stale handle. A widget put inside it
// is deleted with it.
QWidget* widget_of(WindowHandle window);
// The window of ours that a widget lies in, or 0.
WindowHandle window_containing(const QWidget* widget);

}  // namespace qel::platform::windowing
