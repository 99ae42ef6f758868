// The windows of this process, their classes and the message queue of the thread that runs them. The
// table and the queue may be reached from any thread; a window's fields only from the thread that made it.
#pragma once

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "qel/window_system.h"

namespace qel::platform::windowing {

struct WindowClass {
  WindowProcedure procedure = nullptr;
  std::uint32_t style = 0;
  std::uint16_t window_bytes = 0;
};

// The queue of one thread. Posting wakes the thread's event loop when it sleeps in WinGetMsg.
class MessageQueue {
 public:
  explicit MessageQueue(std::int32_t size) : size_(size) {}

  void post(const QueuedMessage& message);
  std::optional<QueuedMessage> take();
  std::thread::id owner() const { return owner_; }

 private:
  std::mutex mutex_;
  std::deque<QueuedMessage> messages_;
  const std::thread::id owner_ = std::this_thread::get_id();
  [[maybe_unused]] std::int32_t size_;
};

struct Window {
  WindowHandle handle = 0;
  std::string class_name;
  WindowClass window_class;
  WindowProcedure procedure = nullptr;
  WindowHandle parent = 0;
  WindowHandle owner = 0;
  std::uint16_t identifier = 0;
  std::uint32_t style = 0;
  std::vector<std::uint8_t> words;
  std::string text;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // In sibling order: the first lies on top.
  std::vector<WindowHandle> children;
  std::map<std::uint32_t, std::vector<std::uint8_t>> presentation;
  std::optional<Rectangle> invalid;
  bool destroying = false;
  std::shared_ptr<MessageQueue> queue;
  // None for object windows and their children.
  QPointer<QWidget> widget;
  // What the window drew of itself; the widget only copies it.
  QImage image;

  bool is_visible() const { return (style & window_style::visible) != 0; }
};

class Desktop {
 public:
  static Desktop& instance();

  // The table.
  std::shared_ptr<Window> find(WindowHandle handle);
  std::shared_ptr<Window> find_on_this_thread(WindowHandle handle);
  WindowHandle add(std::shared_ptr<Window> window);
  void remove(WindowHandle handle);
  std::vector<WindowHandle> windows_of_this_thread();

  // Classes, which may be registered before there is a display.
  bool register_class(const std::string& name, const WindowClass& window_class);
  std::optional<WindowClass> find_class(const std::string& name);

  // This thread's queue.
  std::shared_ptr<MessageQueue> queue_of_this_thread();
  bool create_queue(std::int32_t size);
  void destroy_queue();

  WindowHandle focus = 0;
  WindowHandle capture = 0;
  WindowHandle active = 0;
  int alarms = 0;
  // Widgets of destroyed windows, deleted once no event of theirs is being handled.
  std::vector<QPointer<QWidget>> doomed_widgets;
  int widget_events_in_progress = 0;

 private:
  Desktop();

  std::mutex mutex_;
  std::unordered_map<WindowHandle, std::shared_ptr<Window>> windows_;
  std::map<std::string, WindowClass> classes_;
  std::unordered_map<std::thread::id, std::shared_ptr<MessageQueue>> queues_;
  WindowHandle next_handle_ = 0x0001'0000;
};

// Whether WinInitialize made the application.
bool has_display();
// The widget's geometry from the window's, which counts from the bottom left of its parent.
void place_widget(Window& window);
void create_widget(Window& window, QWidget* parent);
// The colour that an index stands for, 0x00RRGGBB; nothing for an index that is not known.
std::optional<std::uint32_t> colour_of_index(ColourIndex index);
// The window's font (the presentation parameter font_name_and_size, through its owners), else the default.
QFont window_font(WindowHandle window);
// Texts between the process code page and Qt.
QString to_unicode(std::string_view text);
std::string from_unicode(const QString& text);

}  // namespace qel::platform::windowing
