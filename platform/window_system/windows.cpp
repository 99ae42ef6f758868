// Windows: their making and end, their place among the others, their words, texts, position, focus and
// messages.
#include <QApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cstring>

#include "platform/window_system/desktop.h"
#include "platform/window_system/operations.h"
#include "platform/window_system/widgets.h"
#include "platform/window_system/window_widget.h"
#include "qel/far.h"

namespace qel {
using namespace platform::windowing;

namespace {

Desktop& desktop() { return Desktop::instance(); }

std::shared_ptr<Window> own(WindowHandle handle) { return desktop().find_on_this_thread(handle); }

// A window of ours that is neither root.
std::shared_ptr<Window> own_window(WindowHandle handle) {
  if (handle == desktop_window || handle == object_window_root) return nullptr;
  return own(handle);
}

int screen_height() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() : 0;
}

int parent_height(const Window& window) {
  if (window.parent == desktop_window) return screen_height();
  const std::shared_ptr<Window> parent = desktop().find(window.parent);
  return parent ? parent->height : 0;
}

bool under_desktop(WindowHandle handle) {
  while (handle != 0 && handle != desktop_window) {
    const std::shared_ptr<Window> window = desktop().find(handle);
    if (!window || handle == object_window_root) return false;
    handle = window->parent;
  }
  return handle == desktop_window;
}

// The class's bytes of a window, read and written at any offset that they hold whole.
template <class Word>
std::optional<Word> read_word(const Window& window, std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) + sizeof(Word) > window.words.size()) return std::nullopt;
  Word value{};
  std::memcpy(&value, window.words.data() + index, sizeof value);
  return value;
}

template <class Word>
bool write_word(Window& window, std::int32_t index, Word value) {
  if (index < 0 || static_cast<std::size_t>(index) + sizeof(Word) > window.words.size()) return false;
  std::memcpy(window.words.data() + index, &value, sizeof value);
  return true;
}

void erase_child(Window& parent, WindowHandle child) { std::erase(parent.children, child); }

// Puts a child at its place in the sibling order, and its widget with it.
void order_child(Window& parent, WindowHandle child, WindowHandle behind) {
  erase_child(parent, child);
  auto place = parent.children.begin();
  if (behind == bottom_of_siblings) {
    place = parent.children.end();
  } else if (behind != top_of_siblings) {
    place = std::ranges::find(parent.children, behind);
    if (place != parent.children.end()) ++place;
  }
  parent.children.insert(place, child);
  // Qt keeps the last child on top; ours is the first.
  for (auto sibling = parent.children.rbegin(); sibling != parent.children.rend(); ++sibling) {
    const std::shared_ptr<Window> window = desktop().find(*sibling);
    if (window && window->widget && !window->widget->isWindow()) window->widget->raise();
  }
}

void fill_image(Window& window) {
  if (!window.widget) return;
  const QSize size(std::max(window.width, 0), std::max(window.height, 0));
  if (window.image.size() == size) return;
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor::fromRgb(*colour_of_index(colour::window_background)));
  QPainter(&image).drawImage(0, 0, window.image);
  window.image = std::move(image);
}

void invalidate_all(Window& window) {
  if (window.width > 0 && window.height > 0) window.invalid = Rectangle{0, 0, window.width, window.height};
}

void show_widget(Window& window) {
  if (!window.widget) return;
  window.widget->setVisible(window.is_visible());
}

void destroy(const std::shared_ptr<Window>& window, bool tell_it) {
  if (window->destroying) return;
  window->destroying = true;
  if (tell_it) WinSendMsg(window->handle, window_message::destroy, 0, 0);
  for (const WindowHandle child : std::vector(window->children)) {
    if (const std::shared_ptr<Window> found = desktop().find(child)) destroy(found, true);
  }
  // The windows it owns go with it.
  for (const WindowHandle handle : desktop().windows_of_this_thread()) {
    const std::shared_ptr<Window> owned = desktop().find(handle);
    if (owned && owned->owner == window->handle && !owned->destroying) destroy(owned, true);
  }
  if (const std::shared_ptr<Window> parent = desktop().find(window->parent))
    erase_child(*parent, window->handle);
  Desktop& state = desktop();
  if (state.focus == window->handle) state.focus = 0;
  if (state.capture == window->handle) state.capture = 0;
  if (state.active == window->handle) state.active = 0;
  if (window->widget) {
    window->widget->hide();
    state.doomed_widgets.push_back(window->widget);
  }
  state.remove(window->handle);
}

// Which top-level window holds a window.
WindowHandle frame_of(WindowHandle handle) {
  while (handle != 0) {
    const std::shared_ptr<Window> window = desktop().find(handle);
    if (!window) return 0;
    if (window->parent == desktop_window) return handle;
    handle = window->parent;
  }
  return 0;
}

// Where a window's bottom left lies on the desktop (or in the object windows' space).
Point origin_of(WindowHandle handle) {
  Point origin{0, 0};
  while (handle != desktop_window && handle != object_window_root && handle != 0) {
    const std::shared_ptr<Window> window = desktop().find(handle);
    if (!window) break;
    origin.x += window->x;
    origin.y += window->y;
    handle = window->parent;
  }
  return origin;
}

void send_size(WindowHandle handle, std::int32_t old_width, std::int32_t old_height, std::int32_t width,
               std::int32_t height) {
  WinSendMsg(handle, window_message::size,
             make_parameter(static_cast<std::uint16_t>(old_width), static_cast<std::uint16_t>(old_height)),
             make_parameter(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)));
}

void resize(Window& window, std::int32_t width, std::int32_t height) {
  const std::int32_t old_width = window.width;
  const std::int32_t old_height = window.height;
  if (old_width == width && old_height == height) return;
  window.width = width;
  window.height = height;
  fill_image(window);
  invalidate_all(window);
  place_widget(window);
  // The children keep their distance from the bottom, so their widgets move.
  for (const WindowHandle child : window.children) {
    if (const std::shared_ptr<Window> found = desktop().find(child)) place_widget(*found);
  }
  send_size(window.handle, old_width, old_height, width, height);
}

}  // namespace

namespace platform::windowing {

void place_widget(Window& window) {
  if (!window.widget) return;
  const int top = parent_height(window) - (window.y + window.height);
  window.widget->setGeometry(window.x, top, std::max(window.width, 0), std::max(window.height, 0));
}

void create_widget(Window& window, QWidget* parent) {
  auto* widget = new WindowWidget(window.handle, parent);
  window.widget = widget;
  fill_image(window);
  place_widget(window);
}

QWidget* widget_of(WindowHandle handle) {
  const std::shared_ptr<Window> window = own_window(handle);
  return window && !window->destroying ? window->widget.data() : nullptr;
}

WindowHandle window_containing(const QWidget* widget) {
  for (; widget; widget = widget->parentWidget()) {
    if (const WindowHandle window = window_of(widget)) return window;
  }
  return 0;
}

void lose_focus_to_display() {
  Desktop& state = desktop();
  const WindowHandle lost = state.focus;
  state.focus = 0;
  state.active = 0;
  if (lost != 0) WinSendMsg(lost, window_message::set_focus, 0, 0);
}

void follow_display(WindowHandle handle, int x, int y, int width, int height) {
  const std::shared_ptr<Window> window = own(handle);
  if (!window || window->destroying) return;
  window->x = x;
  window->y = screen_height() - (y + height);
  if (window->width != width || window->height != height) {
    const std::int32_t old_width = window->width;
    const std::int32_t old_height = window->height;
    window->width = width;
    window->height = height;
    fill_image(*window);
    invalidate_all(*window);
    for (const WindowHandle child : window->children) {
      if (const std::shared_ptr<Window> found = desktop().find(child)) place_widget(*found);
    }
    send_size(handle, old_width, old_height, width, height);
  }
}

std::optional<QueuedMessage> next_paint() {
  for (const WindowHandle handle : desktop().windows_of_this_thread()) {
    const std::shared_ptr<Window> window = desktop().find(handle);
    if (window && window->invalid && WinIsWindowVisible(handle)) {
      return QueuedMessage{handle, window_message::paint, 0, 0};
    }
  }
  return std::nullopt;
}

void delete_doomed_widgets() {
  Desktop& state = desktop();
  if (state.widget_events_in_progress != 0) return;
  for (QPointer<QWidget>& widget : std::exchange(state.doomed_widgets, {})) delete widget.data();
}

}  // namespace platform::windowing

extern "C" {

bool WinRegisterClass(AnchorBlock, const char* name, WindowProcedure procedure, std::uint32_t style,
                      std::uint16_t window_bytes) noexcept {
  if (!name) return false;
  return desktop().register_class(name, WindowClass{procedure, style, window_bytes});
}

bool WinQueryClassInfo(AnchorBlock, const char* name, ClassInformation* information) noexcept {
  if (!name || !information) return false;
  const std::optional<WindowClass> found = desktop().find_class(name);
  if (!found) return false;
  information->style = found->style;
  information->procedure = far_space::encode(reinterpret_cast<std::uintptr_t>(found->procedure));
  information->window_bytes = found->window_bytes;
  return true;
}

WindowHandle WinCreateWindow(WindowHandle parent_handle, const char* class_name, const char* text,
                             std::uint32_t style, std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height, WindowHandle owner, WindowHandle behind,
                             std::uint16_t identifier, void* control_data,
                             void* presentation_parameters) noexcept {
  const std::shared_ptr<Window> parent = own(parent_handle);
  if (!parent || parent->destroying || !class_name) return 0;
  const std::optional<WindowClass> window_class = desktop().find_class(class_name);
  const std::shared_ptr<MessageQueue> queue = desktop().queue_of_this_thread();
  if (!window_class || !queue) return 0;
  const bool shown_on_display = under_desktop(parent_handle);
  if (shown_on_display && !has_display()) return 0;
  if (owner != 0 && !own(owner)) return 0;

  auto window = std::make_shared<Window>();
  window->class_name = class_name;
  window->window_class = *window_class;
  window->procedure = window_class->procedure;
  window->parent = parent_handle;
  window->owner = owner;
  window->identifier = identifier;
  window->style = style & ~window_style::visible;
  window->words.resize(window_class->window_bytes);
  window->text = text ? text : "";
  window->x = x;
  window->y = y;
  window->width = width;
  window->height = height;
  window->queue = queue;
  const WindowHandle handle = desktop().add(window);
  order_child(*parent, handle, behind == 0 ? top_of_siblings : behind);
  if (shown_on_display) {
    create_widget(*window, parent->widget.data());
    if (parent_handle == desktop_window) window->widget->setWindowTitle(to_unicode(window->text));
  }
  if (presentation_parameters) {
    // A size, then entries of an attribute, a length and that many bytes.
    const auto* bytes = static_cast<const std::uint8_t*>(presentation_parameters);
    std::uint32_t total = 0;
    std::memcpy(&total, bytes, 4);
    for (std::uint32_t at = 4; at + 8 <= total + 4;) {
      std::uint32_t attribute = 0;
      std::uint32_t length = 0;
      std::memcpy(&attribute, bytes + at, 4);
      std::memcpy(&length, bytes + at + 4, 4);
      if (at + 8 + length > total + 4) break;
      window->presentation[attribute].assign(bytes + at + 8, bytes + at + 8 + length);
      at += 8 + length;
    }
  }
  const MessageParameter data = far_space::encode(reinterpret_cast<std::uintptr_t>(control_data));
  if (WinSendMsg(handle, window_message::create, data, 0) != 0) {
    destroy(window, false);
    return 0;
  }
  if (!desktop().find(handle)) return 0;
  if (width != 0 || height != 0) send_size(handle, 0, 0, width, height);
  if ((style & window_style::visible) != 0) WinShowWindow(handle, true);
  return handle;
}

bool WinDestroyWindow(WindowHandle handle) noexcept {
  const std::shared_ptr<Window> window = own_window(handle);
  if (!window || window->destroying) return false;
  destroy(window, true);
  return true;
}

bool WinIsWindow(AnchorBlock, WindowHandle handle) noexcept {
  const std::shared_ptr<Window> window = desktop().find(handle);
  return window && !window->destroying;
}

WindowProcedure WinSubclassWindow(WindowHandle handle, WindowProcedure procedure) noexcept {
  const std::shared_ptr<Window> window = own_window(handle);
  if (!window || !procedure) return nullptr;
  return std::exchange(window->procedure, procedure);
}

MessageResult WinSendMsg(WindowHandle handle, MessageNumber message, MessageParameter first,
                         MessageParameter second) noexcept {
  const std::shared_ptr<Window> window = own_window(handle);
  if (!window || !window->procedure) return 0;
  if (window->destroying && message != window_message::destroy) return 0;
  return window->procedure(handle, message, first, second);
}

bool WinPostMsg(WindowHandle handle, MessageNumber message, MessageParameter first,
                MessageParameter second) noexcept {
  std::shared_ptr<MessageQueue> queue;
  if (handle == 0) {
    queue = desktop().queue_of_this_thread();
  } else if (const std::shared_ptr<Window> window = desktop().find(handle); window && !window->destroying) {
    queue = window->queue;
  }
  if (!queue) return false;
  queue->post(QueuedMessage{handle, message, first, second});
  return true;
}

MessageResult WinDefWindowProc(WindowHandle handle, MessageNumber message, MessageParameter,
                               MessageParameter) noexcept {
  switch (message) {
    case window_message::close:
      WinPostMsg(0, window_message::quit, handle, 0);
      break;
    case window_message::paint:
      if (const std::shared_ptr<Window> window = own_window(handle)) window->invalid.reset();
      break;
    default:
      break;
  }
  return 0;
}

WindowHandle WinQueryWindow(WindowHandle handle, Relative relative) noexcept {
  const std::shared_ptr<Window> window = own(handle);
  if (!window) return 0;
  const auto sibling = [&](int step) -> WindowHandle {
    const std::shared_ptr<Window> parent = desktop().find(window->parent);
    if (!parent) return 0;
    const auto place = std::ranges::find(parent->children, handle);
    if (place == parent->children.end()) return 0;
    const auto index = (place - parent->children.begin()) + step;
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(parent->children.size())) return 0;
    return parent->children[index];
  };
  switch (relative) {
    case Relative::next_sibling:
      return sibling(1);
    case Relative::previous_sibling:
      return sibling(-1);
    case Relative::first_child:
      return window->children.empty() ? 0 : window->children.front();
    case Relative::last_child:
      return window->children.empty() ? 0 : window->children.back();
    case Relative::owner:
      return window->owner;
    case Relative::parent:
      return window->parent;
  }
  return 0;
}

WindowHandle WinWindowFromID(WindowHandle parent_handle, std::uint16_t identifier) noexcept {
  const std::shared_ptr<Window> parent = own(parent_handle);
  if (!parent) return 0;
  for (const WindowHandle child : parent->children) {
    const std::shared_ptr<Window> window = desktop().find(child);
    if (window && !window->destroying && window->identifier == identifier) return child;
  }
  return 0;
}

bool WinSetParent(WindowHandle handle, WindowHandle parent_handle, bool) noexcept {
  const std::shared_ptr<Window> window = own_window(handle);
  const std::shared_ptr<Window> parent = own(parent_handle);
  if (!window || !parent || parent->destroying) return false;
  // A window cannot go into itself or into one of its own.
  for (WindowHandle above = parent_handle; above != 0;) {
    if (above == handle) return false;
    const std::shared_ptr<Window> next = desktop().find(above);
    above = next ? next->parent : 0;
  }
  if (window->widget.isNull() != !under_desktop(parent_handle)) return false;
  if (const std::shared_ptr<Window> old = desktop().find(window->parent)) erase_child(*old, handle);
  window->parent = parent_handle;
  if (window->widget) {
    window->widget->setParent(parent->widget.data());
    place_widget(*window);
    show_widget(*window);
  }
  order_child(*parent, handle, top_of_siblings);
  return true;
}

bool WinSetOwner(WindowHandle handle, WindowHandle owner) noexcept {
  const std::shared_ptr<Window> window = own_window(handle);
  if (!window || (owner != 0 && !own(owner))) return false;
  window->owner = owner;
  return true;
}

std::uint16_t WinQueryWindowUShort(WindowHandle handle, std::int32_t index) noexcept {
  const std::shared_ptr<Window> window = own_window(handle);
  if (!window) return 0;
  if (index == window_word::identifier) return window->identifier;
  return read_word<std::uint16_t>(*window, index).value_or(0);
}

bool WinSetWindowUShort(WindowHandle handle, std::int32_t index, std::uint16_t value) noexcept {
  const std::shared_ptr<Window> window = own_window(handle);
  if (!window) return false;
  if (index != window_word::identifier) return write_word(*window, index, value);
  window->identifier = value;
  return true;
}

std::uint32_t WinQueryWindowULong(WindowHandle handle, std::int32_t index) noexcept {
  const std::shared_ptr<Window> window = own_window(handle);
  if (!window) return 0;
  if (index == window_word::style) return window->style;
  return read_word<std::uint32_t>(*window, index).value_or(0);
}

bool WinSetWindowULong(WindowHandle handle, std::int32_t index, std::uint32_t value) noexcept {
  const std::shared_ptr<Window> window = own_window(handle);
  if (!window) return false;
  if (index != window_word::style) return write_word(*window, index, value);
  // Showing and enabling have calls of their own.
  constexpr std::uint32_t kept = window_style::visible | window_style::disabled;
  window->style = (window->style & kept) | (value & ~kept);
  return true;
}

std::int32_t WinQueryWindowText(WindowHandle handle, std::int32_t size, char* text) noexcept {
  const std::shared_ptr<Window> window = own_window(handle);
  if (!window || size <= 0 || !text) return 0;
  const auto length = std::min<std::size_t>(window->text.size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(text, window->text.data(), length);
  text[length] = '\0';
  return static_cast<std::int32_t>(length);
}

bool WinSetWindowText(WindowHandle handle, const char* text) noexcept {
  const std::shared_ptr<Window> window = own_window(handle);
  if (!window) return false;
  window->text = text ? text : "";
  if (window->widget && window->widget->isWindow()) window->widget->setWindowTitle(to_unicode(window->text));
  return true;
}

bool WinSetWindowPos(WindowHandle handle, WindowHandle behind, std::int32_t x, std::int32_t y,
                     std::int32_t width, std::int32_t height, std::uint32_t changes) noexcept {
  const std::shared_ptr<Window> window = own_window(handle);
  if (!window || window->destroying) return false;
  if ((changes & position_change::order) != 0) {
    if (const std::shared_ptr<Window> parent = desktop().find(window->parent))
      order_child(*parent, handle, behind);
  }
  if ((changes & position_change::move) != 0 && (window->x != x || window->y != y)) {
    window->x = x;
    window->y = y;
    place_widget(*window);
  }
  if ((changes & position_change::size) != 0) resize(*window, std::max(width, 0), std::max(height, 0));
  if ((changes & position_change::show) != 0) WinShowWindow(handle, true);
  if ((changes & position_change::hide) != 0) WinShowWindow(handle, false);
  if ((changes & position_change::activate) != 0) WinSetActiveWindow(desktop_window, handle);
  return true;
}

bool WinQueryWindowRect(WindowHandle handle, Rectangle* rectangle) noexcept {
  const std::shared_ptr<Window> window = own(handle);
  if (!window || !rectangle) return false;
  if (handle == desktop_window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    *rectangle = Rectangle{0, 0, screen ? screen->geometry().width() : 0, screen_height()};
  } else {
    *rectangle = Rectangle{0, 0, window->width, window->height};
  }
  return true;
}

bool WinQueryWindowPos(WindowHandle handle, Rectangle* rectangle) noexcept {
  const std::shared_ptr<Window> window = own_window(handle);
  if (!window || !rectangle) return false;
  *rectangle = Rectangle{window->x, window->y, window->x + window->width, window->y + window->height};
  return true;
}

bool WinShowWindow(WindowHandle handle, bool show) noexcept {
  const std::shared_ptr<Window> window = own_window(handle);
  if (!window || window->destroying) return false;
  if (window->is_visible() == show) return true;
  if (show) {
    window->style |= window_style::visible;
    invalidate_all(*window);
  } else {
    window->style &= ~window_style::visible;
  }
  show_widget(*window);
  return true;
}

bool WinIsWindowVisible(WindowHandle handle) noexcept {
  for (WindowHandle at = handle; at != desktop_window;) {
    const std::shared_ptr<Window> window = desktop().find(at);
    if (!window || !window->is_visible() || at == object_window_root) return false;
    at = window->parent;
  }
  return true;
}

bool WinEnableWindow(WindowHandle handle, bool enable) noexcept {
  const std::shared_ptr<Window> window = own_window(handle);
  if (!window) return false;
  if (enable) {
    window->style &= ~window_style::disabled;
  } else {
    window->style |= window_style::disabled;
  }
  if (window->widget) window->widget->setEnabled(enable);
  return true;
}

bool WinIsWindowEnabled(WindowHandle handle) noexcept {
  const std::shared_ptr<Window> window = own_window(handle);
  return window && (window->style & window_style::disabled) == 0;
}

bool WinSetFocus(WindowHandle, WindowHandle handle) noexcept {
  Desktop& state = desktop();
  const std::shared_ptr<Window> window = handle == 0 ? nullptr : own_window(handle);
  if (handle != 0 && (!window || window->destroying || !window->widget)) return false;
  const WindowHandle lost = state.focus;
  if (lost == handle) return true;
  state.focus = handle;
  if (lost != 0) WinSendMsg(lost, window_message::set_focus, handle, 0);
  // The window that lost the focus may have given it on meanwhile.
  if (state.focus != handle) return true;
  if (window) {
    state.active = frame_of(handle);
    if (QWidget* top = window->widget->window(); !top->isActiveWindow()) top->activateWindow();
    window->widget->setFocus(Qt::OtherFocusReason);
    WinSendMsg(handle, window_message::set_focus, lost, 1);
  } else if (QWidget* focused = QApplication::focusWidget()) {
    focused->clearFocus();
  }
  return true;
}

WindowHandle WinQueryFocus(WindowHandle) noexcept { return desktop().focus; }

WindowHandle WinQueryActiveWindow(WindowHandle) noexcept {
  Desktop& state = desktop();
  if (state.focus != 0) return frame_of(state.focus);
  if (state.active != 0) return state.active;
  return window_of(QApplication::activeWindow());
}

bool WinSetActiveWindow(WindowHandle, WindowHandle handle) noexcept {
  const std::shared_ptr<Window> window = own_window(handle);
  if (!window || window->parent != desktop_window || !window->widget) return false;
  desktop().active = handle;
  window->widget->activateWindow();
  if (frame_of(desktop().focus) != handle) WinSetFocus(desktop_window, handle);
  return true;
}

bool WinSetCapture(WindowHandle, WindowHandle handle) noexcept {
  if (handle != 0) {
    const std::shared_ptr<Window> window = own_window(handle);
    if (!window || !window->widget) return false;
  }
  desktop().capture = handle;
  return true;
}

WindowHandle WinQueryCapture(WindowHandle) noexcept { return desktop().capture; }

bool WinMapWindowPoints(WindowHandle from, WindowHandle to, Point* points, std::int32_t count) noexcept {
  if (!desktop().find(from) || !desktop().find(to) || (count > 0 && !points)) return false;
  const Point source = origin_of(from);
  const Point target = origin_of(to);
  for (std::int32_t index = 0; index < count; ++index) {
    points[index].x = points[index].x + source.x - target.x;
    points[index].y = points[index].y + source.y - target.y;
  }
  return true;
}

}  // extern "C"

}  // namespace qel
