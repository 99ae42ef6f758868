/*
 * Shows a window's image in a Qt widget and turns Qt's events into messages posted to windows. The
 * widget holds only the handle and looks the window up in Desktop when it needs its state, so
 * painting and mouse events that come after the window's end do nothing. Mouse positions are
 * turned from Qt's top-left count to one from the bottom left. Mouse messages go to the capturing
 * window if there is one, key messages to the window with the focus.
 */
#include "platform/window_system/window_widget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <array>

#include "platform/window_system/desktop.h"
#include "platform/window_system/operations.h"

namespace qel::platform::windowing {
namespace {

// A property can be read from any QWidget, so window_of needs no cast to tell these widgets from
// others.
const char* const window_property = "qel_window";

struct KeyOfQt {
  int key;
  std::uint16_t virtual_key;
};

constexpr std::array virtual_keys{
    KeyOfQt{Qt::Key_Backspace, virtual_key::backspace},
    KeyOfQt{Qt::Key_Tab, virtual_key::tab},
    KeyOfQt{Qt::Key_Backtab, virtual_key::back_tab},
    KeyOfQt{Qt::Key_Return, virtual_key::new_line},
    KeyOfQt{Qt::Key_Enter, virtual_key::new_line},
    KeyOfQt{Qt::Key_Escape, virtual_key::escape},
    KeyOfQt{Qt::Key_Space, virtual_key::space},
    KeyOfQt{Qt::Key_PageUp, virtual_key::page_up},
    KeyOfQt{Qt::Key_PageDown, virtual_key::page_down},
    KeyOfQt{Qt::Key_End, virtual_key::end},
    KeyOfQt{Qt::Key_Home, virtual_key::home},
    KeyOfQt{Qt::Key_Left, virtual_key::left},
    KeyOfQt{Qt::Key_Up, virtual_key::up},
    KeyOfQt{Qt::Key_Right, virtual_key::right},
    KeyOfQt{Qt::Key_Down, virtual_key::down},
    KeyOfQt{Qt::Key_Insert, virtual_key::insert},
    KeyOfQt{Qt::Key_Delete, virtual_key::erase},
    KeyOfQt{Qt::Key_F1, virtual_key::f1},
};

std::uint16_t virtual_key_of(int key) {
  for (const KeyOfQt& entry : virtual_keys) {
    if (entry.key == key) return entry.virtual_key;
  }
  // No virtual key; post_key then relies on the character alone.
  return 0;
}

std::uint16_t key_states(Qt::KeyboardModifiers modifiers) {
  std::uint16_t flags = 0;
  if (modifiers & Qt::ShiftModifier) flags |= key_flag::shift;
  if (modifiers & Qt::ControlModifier) flags |= key_flag::control;
  if (modifiers & Qt::AltModifier) flags |= key_flag::alt;
  return flags;
}

}  // namespace

WindowWidget::WindowWidget(WindowHandle window, QWidget* parent) : QWidget(parent), window_(window) {
  setProperty(window_property, QVariant::fromValue(window));
  // Qt need not clear the background first, as paintEvent draws the window's image over it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  // The focus is the window system's: it moves only by WinSetFocus.
  setFocusPolicy(Qt::NoFocus);
}

WindowHandle window_of(const QWidget* widget) {
  if (!widget) return 0;
  const QVariant handle = widget->property(window_property);
  return handle.isValid() ? handle.value<WindowHandle>() : 0;
}

void WindowWidget::paintEvent(QPaintEvent*) {
  const std::shared_ptr<Window> window = Desktop::instance().find(window_);
  if (!window) return;
  QPainter painter(this);
  painter.drawImage(0, 0, window->image);
}

void WindowWidget::post_mouse(MessageNumber message, QMouseEvent* event) {
  Desktop& desktop = Desktop::instance();
  const std::shared_ptr<Window> window = desktop.find(window_);
  if (!window) return;
  // In a window 40 high, Qt's y of 32 becomes 40 - 1 - 32 = 7, and the lowest row is 0.
  Point position{event->position().toPoint().x(), window->height - 1 - event->position().toPoint().y()};
  WindowHandle target = window_;
  // The position must be mapped into the capturing window, where it can be negative or beyond the
  // edges.
  if (desktop.capture != 0 && desktop.capture != window_) {
    WinMapWindowPoints(window_, desktop.capture, &position, 1);
    target = desktop.capture;
  }
  // Going through the signed type keeps a negative position readable: -89 is sent as 0xFFA7, which
  // is -89 again as a signed 16-bit number.
  const auto x = static_cast<std::uint16_t>(static_cast<std::int16_t>(position.x));
  const auto y = static_cast<std::uint16_t>(static_cast<std::int16_t>(position.y));
  WinPostMsg(target, message, make_parameter(x, y), make_parameter(0, key_states(event->modifiers())));
}

void WindowWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) post_mouse(window_message::button1_down, event);
}

void WindowWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) post_mouse(window_message::button1_up, event);
}

void WindowWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) post_mouse(window_message::button1_double_click, event);
}

void WindowWidget::mouseMoveEvent(QMouseEvent* event) { post_mouse(window_message::mouse_move, event); }

void WindowWidget::post_key(QKeyEvent* event, bool released) {
  // Qt's focus widget is only the fallback, for when no window has the focus.
  const WindowHandle focus = Desktop::instance().focus ? Desktop::instance().focus : window_;
  const std::uint16_t key = virtual_key_of(event->key());
  // The press asks for help and the release is swallowed, so F1 never arrives as a character
  // message.
  if (key == virtual_key::f1) {
    if (!released) WinPostMsg(focus, window_message::help, 0, 0);
    return;
  }
  std::uint16_t flags = key_states(event->modifiers());
  if (released) flags |= key_flag::key_up;
  if (key != 0) flags |= key_flag::virtual_key;
  std::uint16_t character = 0;
  const QString text = event->text();
  if (!text.isEmpty() && text.at(0).isPrint()) {
    // One unit of the text may convert to two bytes. The first goes into the low half of
    // character, the second into the high half.
    const std::string bytes = from_unicode(text.left(1));
    if (!bytes.empty()) {
      flags |= key_flag::character;
      character = static_cast<std::uint8_t>(bytes[0]);
      if (bytes.size() > 1) character |= static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[1]) << 8);
    }
  }
  // A key with neither character nor virtual key, such as Shift alone, is not posted.
  if (flags == 0 || (flags & (key_flag::character | key_flag::virtual_key)) == 0) return;
  const auto scan = static_cast<std::uint8_t>(event->nativeScanCode());
  const auto repeat = static_cast<std::uint8_t>(event->count());
  // The first parameter holds the flags in bits 0 to 15, the repeat count in 16 to 23 and the scan
  // code in 24 to 31.
  WinPostMsg(focus, window_message::character,
             static_cast<MessageParameter>(flags) | static_cast<MessageParameter>(repeat) << 16 |
                 static_cast<MessageParameter>(scan) << 24,
             make_parameter(character, key));
}

void WindowWidget::keyPressEvent(QKeyEvent* event) { post_key(event, false); }

void WindowWidget::keyReleaseEvent(QKeyEvent* event) {
  // A held key repeats its presses, but only the real release is passed on.
  if (!event->isAutoRepeat()) post_key(event, true);
}

void WindowWidget::focusInEvent(QFocusEvent* event) {
  // Coming back to the display's active window brings the focus back with it.
  if (event->reason() == Qt::ActiveWindowFocusReason && Desktop::instance().focus != window_) {
    WinSetFocus(desktop_window, window_);
  }
}

void WindowWidget::focusOutEvent(QFocusEvent* event) {
  // Only a loss to another window of the display counts here. Moves made by WinSetFocus have other
  // reasons and are left alone.
  if (event->reason() == Qt::ActiveWindowFocusReason && Desktop::instance().focus == window_) {
    lose_focus_to_display();
  }
}

void WindowWidget::resizeEvent(QResizeEvent*) {
  // Only a top-level widget is moved or sized by the display; a child's geometry is set from its
  // window and must not be fed back.
  if (isWindow()) follow_display(window_, geometry().x(), geometry().y(), width(), height());
}

void WindowWidget::moveEvent(QMoveEvent*) {
  if (isWindow()) follow_display(window_, geometry().x(), geometry().y(), width(), height());
}

void WindowWidget::closeEvent(QCloseEvent* event) {
  // The window decides, as for every other close.
  event->ignore();
  WinPostMsg(window_, window_message::close, 0, 0);
}

// Refusing keeps Tab from moving Qt's focus, so it arrives as a key press like the others.
bool WindowWidget::focusNextPrevChild(bool) { return false; }

}  // namespace qel::platform::windowing
