// What the widgets tell the window system of the display.
#pragma once

#include <cstdint>
#include <optional>

#include "qel/window_system.h"

namespace qel::platform::windowing {

// Another program's window became the display's active one.
void lose_focus_to_display();
// A top-level window that the window manager moved or sized, in the display's own coordinates.
void follow_display(WindowHandle window, int x, int y, int width, int height);
// WM_PAINT for a shown window of this thread that has a region to paint.
std::optional<QueuedMessage> next_paint();
// Deletes the widgets of destroyed windows when no event of theirs is being handled.
void delete_doomed_widgets();

}  // namespace qel::platform::windowing
