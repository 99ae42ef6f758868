/*
 * Holds the tables behind the window calls: windows by handle, classes by name and queues by
 * thread, in one Desktop under one mutex. A posted message goes to the back of its queue under
 * that queue's own mutex and then wakes Qt's event loop; taking removes from the front. A window
 * belongs to the thread that owns the queue it points to. Lookups hand out shared pointers or
 * copies, so what a caller has found outlives its removal from the table. The rest turns colour
 * indices into RGB values and texts from the process code page to Unicode and back.
 */
#include "platform/window_system/desktop.h"

#include <QApplication>
#include <QEvent>

#include <array>

#include "platform/national/national.h"

namespace qel::platform::windowing {
namespace {

// An event that only wakes the event loop of the thread that sleeps in WinGetMsg.
const QEvent::Type wake_up = static_cast<QEvent::Type>(QEvent::registerEventType());

struct IndexedColour {
  ColourIndex index;
  std::uint32_t rgb;
};

constexpr std::array indexed_colours{
    IndexedColour{colour::window_text, 0x000000},
    IndexedColour{colour::window_frame, 0x404040},
    IndexedColour{colour::window_background, 0xFFFFFF},
    IndexedColour{colour::default_button, 0x0000C0},
    IndexedColour{colour::white, 0xFFFFFF},
    IndexedColour{colour::black, 0x000000},
    IndexedColour{colour::background, 0xFFFFFF},
    IndexedColour{colour::blue, 0x0000FF},
    IndexedColour{colour::red, 0xFF0000},
    IndexedColour{colour::pink, 0xFF00FF},
    IndexedColour{colour::green, 0x00FF00},
    IndexedColour{colour::cyan, 0x00FFFF},
    IndexedColour{colour::yellow, 0xFFFF00},
    IndexedColour{colour::neutral, 0x000000},
    IndexedColour{colour::dark_grey, 0x808080},
    IndexedColour{colour::dark_blue, 0x000080},
    IndexedColour{colour::dark_red, 0x800000},
    IndexedColour{colour::dark_pink, 0x800080},
    IndexedColour{colour::dark_green, 0x008000},
    IndexedColour{colour::dark_cyan, 0x008080},
    IndexedColour{colour::brown, 0x808000},
    IndexedColour{colour::pale_grey, 0xCCCCCC},
};

// The two windows that are there from the start.
std::shared_ptr<Window> root_window(WindowHandle handle) {
  // No queue is set. That makes the roots reachable from every thread and keeps them out of
  // windows_of_this_thread, so WinDestroyMsgQueue leaves them alone.
  auto window = std::make_shared<Window>();
  window->handle = handle;
  window->style = window_style::visible;
  return window;
}

}  // namespace

void MessageQueue::post(const QueuedMessage& message) {
  {
    // The message must be in the queue before the wake-up is sent, or the woken loop could find
    // nothing and sleep again. The lock ends before Qt is called.
    std::scoped_lock hold(mutex_);
    messages_.push_back(message);
  }
  // Without an application there is no event loop to wake, and the message just waits. Qt takes
  // ownership of the event.
  if (QCoreApplication* application = QCoreApplication::instance()) {
    QCoreApplication::postEvent(application, new QEvent(wake_up));
  }
}

std::optional<QueuedMessage> MessageQueue::take() {
  std::scoped_lock hold(mutex_);
  // Does not wait: an empty queue gives nothing, and WinGetMsg does the sleeping.
  if (messages_.empty()) return std::nullopt;
  const QueuedMessage message = messages_.front();
  messages_.pop_front();
  return message;
}

Desktop& Desktop::instance() {
  static Desktop desktop;
  return desktop;
}

Desktop::Desktop() {
  windows_[desktop_window] = root_window(desktop_window);
  windows_[object_window_root] = root_window(object_window_root);
}

std::shared_ptr<Window> Desktop::find(WindowHandle handle) {
  std::scoped_lock hold(mutex_);
  const auto found = windows_.find(handle);
  return found == windows_.end() ? nullptr : found->second;
}

std::shared_ptr<Window> Desktop::find_on_this_thread(WindowHandle handle) {
  std::shared_ptr<Window> window = find(handle);
  if (!window) return nullptr;
  // The two roots belong to every thread.
  if (window->queue && window->queue->owner() != std::this_thread::get_id()) return nullptr;
  return window;
}

WindowHandle Desktop::add(std::shared_ptr<Window> window) {
  std::scoped_lock hold(mutex_);
  window->handle = next_handle_++;
  windows_[window->handle] = std::move(window);
  // The pointer has been moved away, so the handle is worked out from the counter, still under the
  // lock: the first window gets 0x10000 and the counter stands at 0x10001.
  return next_handle_ - 1;
}

void Desktop::remove(WindowHandle handle) {
  std::scoped_lock hold(mutex_);
  windows_.erase(handle);
}

std::vector<WindowHandle> Desktop::windows_of_this_thread() {
  std::scoped_lock hold(mutex_);
  std::vector<WindowHandle> handles;
  for (const auto& [handle, window] : windows_) {
    if (window->queue && window->queue->owner() == std::this_thread::get_id()) handles.push_back(handle);
  }
  // The map has no order of its own. Handles count up, so sorting puts the oldest window first.
  std::ranges::sort(handles);
  return handles;
}

bool Desktop::register_class(const std::string& name, const WindowClass& window_class) {
  if (name.empty() || !window_class.procedure) return false;
  std::scoped_lock hold(mutex_);
  // Registering a name again replaces the class.
  classes_[name] = window_class;
  return true;
}

std::optional<WindowClass> Desktop::find_class(const std::string& name) {
  std::scoped_lock hold(mutex_);
  const auto found = classes_.find(name);
  if (found == classes_.end()) return std::nullopt;
  return found->second;
}

std::shared_ptr<MessageQueue> Desktop::queue_of_this_thread() {
  std::scoped_lock hold(mutex_);
  const auto found = queues_.find(std::this_thread::get_id());
  return found == queues_.end() ? nullptr : found->second;
}

bool Desktop::create_queue(std::int32_t size) {
  std::scoped_lock hold(mutex_);
  // A queue notes the thread that constructs it as its owner, so it has to be made on the thread
  // it serves. If there is one already, it stays with its messages and the result is false.
  return queues_.try_emplace(std::this_thread::get_id(), std::make_shared<MessageQueue>(size)).second;
}

void Desktop::destroy_queue() {
  std::scoped_lock hold(mutex_);
  // Windows that still point to the queue keep it alive.
  queues_.erase(std::this_thread::get_id());
}

std::optional<std::uint32_t> colour_of_index(ColourIndex index) {
  for (const IndexedColour& colour : indexed_colours) {
    if (colour.index == index) return colour.rgb;
  }
  return std::nullopt;
}

QString to_unicode(std::string_view text) {
  const Converter converter(character_set_of(process_code_page()), "UTF-8");
  const std::optional<std::string> converted = converter(text);
  // Latin-1 has a character for every byte, so a text that cannot be converted is still shown in
  // some form. The way back gives an empty text instead.
  return converted ? QString::fromStdString(*converted) : QString::fromLatin1(text.data(), text.size());
}

std::string from_unicode(const QString& text) {
  const Converter converter("UTF-8", character_set_of(process_code_page()));
  const std::optional<std::string> converted = converter(text.toStdString());
  return converted ? *converted : std::string();
}

}  // namespace qel::platform::windowing
