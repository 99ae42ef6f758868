// The application of this process, the message queue and loop of its thread, and what the display tells.
#include <xcb/xcb.h>

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QScreen>

#include <cstdlib>
#include <string_view>

#include "platform/window_system/desktop.h"
#include "platform/window_system/operations.h"

namespace qel {
using namespace platform::windowing;

namespace {

// Zero is what the calls below return on failure, so these handles need only be nonzero. The
// thread's queue is found by thread id, not by its handle.
constexpr AnchorBlock the_anchor_block = 1;
constexpr QueueHandle the_queue = 1;
constexpr std::int32_t pointer_size = 32;
constexpr std::int32_t icon_size = 32;

// Qt aborts the process when it cannot reach its display, so the display is tried first.
bool display_reachable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string_view named = platform ? platform : "";
  // These Qt platforms draw without an X server, so there is no connection to try.
  if (named.starts_with("offscreen") || named.starts_with("minimal")) return true;
  if (!named.empty() && !named.starts_with("xcb")) return false;
  // xcb_connect returns an object even when it fails. The error has to be asked for, and the
  // object released in both cases.
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool reached = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return reached;
}

QScreen* screen() { return QGuiApplication::primaryScreen(); }

// Counts the events being handled, so that no widget is deleted under its own handler.
class Application : public QApplication {
 public:
  using QApplication::QApplication;

  // A count instead of a flag, because a handler that sends or processes events enters here again:
  // 1 becomes 2 and then 1, and 0 comes back only when the outermost handler has returned.
  bool notify(QObject* receiver, QEvent* event) override {
    ++Desktop::instance().widget_events_in_progress;
    const bool handled = QApplication::notify(receiver, event);
    --Desktop::instance().widget_events_in_progress;
    return handled;
  }
};

}  // namespace

namespace platform::windowing {

bool has_display() { return QApplication::instance() != nullptr; }

}  // namespace platform::windowing

extern "C" {

AnchorBlock WinInitialize(std::uint32_t) noexcept {
  if (has_display()) return the_anchor_block;
  if (!display_reachable()) return 0;
  // QApplication keeps references to the count and the arguments, so they must live as long as it
  // does.
  static int argument_count = 1;
  static char name[] = "qel";
  static char* arguments[] = {name, nullptr};
  new Application(argument_count, arguments);
  // The loop ends with a quit message, so closing the last widget must not end the application.
  QApplication::setQuitOnLastWindowClosed(false);
  return the_anchor_block;
}

bool WinTerminate(AnchorBlock) noexcept {
  if (!has_display()) return false;
  // The windows go first, then their widgets, then the application, since Qt needs its application
  // for as long as widgets exist.
  WinDestroyMsgQueue(the_queue);
  delete_doomed_widgets();
  delete QApplication::instance();
  return true;
}

QueueHandle WinCreateMsgQueue(AnchorBlock, std::int32_t size) noexcept {
  if (!has_display()) return 0;
  // A second call on the same thread gives 0, because create_queue keeps the queue that is there.
  return Desktop::instance().create_queue(size) ? the_queue : 0;
}

bool WinDestroyMsgQueue(QueueHandle) noexcept {
  if (!Desktop::instance().queue_of_this_thread()) return false;
  // The handles are a copy, so the table may change during the loop. The queue goes last, so that
  // code run by the destruction still finds it.
  for (const WindowHandle handle : Desktop::instance().windows_of_this_thread()) WinDestroyWindow(handle);
  Desktop::instance().destroy_queue();
  return true;
}

bool WinGetMsg(AnchorBlock, QueuedMessage* message, WindowHandle, MessageNumber, MessageNumber) noexcept {
  // The shared pointer keeps the queue alive through the loop, even if a handler destroys it.
  const std::shared_ptr<MessageQueue> queue = Desktop::instance().queue_of_this_thread();
  if (!queue || !message || !has_display()) return false;
  for (;;) {
    delete_doomed_widgets();
    if (const std::optional<QueuedMessage> taken = queue->take()) {
      // What was posted to a window that is gone meanwhile is dropped.
      if (taken->window != 0 && !WinIsWindow(the_anchor_block, taken->window)) continue;
      *message = *taken;
      return message->message != window_message::quit;
    }
    // Painting waits until the queue is empty, so several invalidations can end in one paint
    // message.
    if (const std::optional<QueuedMessage> paint = next_paint()) {
      *message = *paint;
      return true;
    }
    // A message posted after the take above has left its wake-up event with Qt, so this wait
    // returns instead of sleeping over it.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

MessageResult WinDispatchMsg(AnchorBlock, const QueuedMessage* message) noexcept {
  if (!message || message->window == 0) return 0;
  const MessageResult result = WinSendMsg(message->window, message->message, message->first, message->second);
  delete_doomed_widgets();
  return result;
}

bool WinCancelShutdown(QueueHandle, bool) noexcept {
  return Desktop::instance().queue_of_this_thread() != nullptr;
}

bool WinQueryPointerPos(WindowHandle, Point* position) noexcept {
  if (!has_display() || !position || !screen()) return false;
  // Qt counts rows from the top, the result from the bottom: on a screen 1080 high, row 0 becomes
  // 1079 and row 1079 becomes 0.
  const QPoint at = QCursor::pos();
  *position = Point{at.x(), screen()->geometry().height() - 1 - at.y()};
  return true;
}

bool WinMapDlgPoints(WindowHandle, Point* points, std::uint32_t count, bool to_window) noexcept {
  if (!has_display() || (count > 0 && !points)) return false;
  const QFontMetrics metrics(QApplication::font());
  // At least 1, because the way back divides by the cell.
  const std::int32_t cell_width = std::max(metrics.averageCharWidth(), 1);
  const std::int32_t cell_height = std::max(metrics.height(), 1);
  for (std::uint32_t index = 0; index < count; ++index) {
    Point& point = points[index];
    if (to_window) {
      // Four units make an average character's width, eight its height. With a cell of 7 by 16,
      // (10, 8) becomes (17, 16). Integer division loses the rest: 17 goes back to 9, not 10.
      point = Point{point.x * cell_width / 4, point.y * cell_height / 8};
    } else {
      point = Point{point.x * 4 / cell_width, point.y * 8 / cell_height};
    }
  }
  return true;
}

std::int32_t WinQuerySysValue(WindowHandle, SystemValue value) noexcept {
  switch (value) {
    case SystemValue::screen_width:
      return screen() ? screen()->geometry().width() : 0;
    case SystemValue::screen_height:
      return screen() ? screen()->geometry().height() : 0;
    case SystemValue::pointer_width:
    case SystemValue::pointer_height:
      return pointer_size;
    case SystemValue::icon_size:
      return icon_size;
  }
  return 0;
}

std::int32_t WinQuerySysColor(WindowHandle, ColourIndex index, std::int32_t) noexcept {
  return static_cast<std::int32_t>(colour_of_index(index).value_or(0));
}

bool WinAlarm(WindowHandle, std::uint32_t) noexcept {
  // Counted before the display is looked at, so an alarm without one counts too.
  ++Desktop::instance().alarms;
  if (has_display()) QApplication::beep();
  return true;
}

}  // extern "C"

}  // namespace qel
