// Messages in windows of their own, which wait for the user's answer.
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/toolkit/toolkit.h"
#include "platform/window_system/desktop.h"
#include "platform/window_system/widgets.h"

namespace qel::platform::toolkit {
namespace {

using windowing::to_unicode;

constexpr const char* message_class = "PYXWCMESSAGE";
// Posted to the message's window when a button is pressed, so that the wait for the next message ends.
constexpr MessageNumber answered = window_message::first_of_user + 1;

// What the window of one message has come to.
struct Waiting {
  bool answered = false;
  std::uint16_t answer = 0;
};
// Points to the state of the message now shown, and is null when there is none; message_procedure
// has no other way to reach it.
Waiting* waiting = nullptr;

// Closing the window counts as the answer 0. It is not destroyed here: the loop in run_message
// ends on the flag and destroys it afterwards.
MessageResult message_procedure(WindowHandle window, MessageNumber message, MessageParameter first,
                                MessageParameter second) {
  if (message == window_message::close && waiting) {
    waiting->answered = true;
    waiting->answer = 0;
    return 0;
  }
  return WinDefWindowProc(window, message, first, second);
}

// True when the chain of parents reaches object_window_root before the desktop. Window 0 also
// counts, so run_message holds back messages that are for no window.
bool is_object_window(WindowHandle window) {
  while (window != 0 && window != desktop_window) {
    if (window == object_window_root) return true;
    window = WinQueryWindow(window, Relative::parent);
  }
  return window == 0;
}

// Replaces %1 to %9. "%1 of %2" with the text "A" and the number 12 gives "A of 12". A marker
// beyond count vanishes, any other '%' stays, and "%12" is insert 1 followed by "2". Inserted text
// is not searched for markers again.
std::string with_inserts(const std::string& text, const MessageInsert* inserts, std::uint16_t count) {
  std::string shown;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char next = at + 1 < text.size() ? text[at + 1] : '\0';
    if (text[at] != '%' || next < '1' || next > '9') {
      shown += text[at];
      continue;
    }
    if (const int index = next - '1'; index < count) {
      const char* insert = inserts[index].text.get();
      shown += insert ? std::string(insert) : std::to_string(inserts[index].number.get());
    }
    ++at;
  }
  return shown;
}

QString shown_label(const std::string& text) {
  QString shown = to_unicode(text);
  shown.replace('&', "&&");
  if (const qsizetype marker = shown.indexOf('~'); marker >= 0) shown[marker] = '&';
  return shown;
}

}  // namespace

// Runs a message loop of its own, so the caller goes on only after an answer. The result is also 0
// when the loop breaks off without one.
std::uint16_t run_message(const Message& message, const PanelTemplate& look, const std::string& text,
                          const char* title, const char* below) {
  WinRegisterClass(0, message_class, message_procedure, 0, 0);
  // In the middle of the screen, as a panel is.
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Half of the space left over: a width of 400 on a screen of 1920 starts at 760. A window wider
  // than the screen starts at 0.
  const int x = screen ? std::max(0, (screen->geometry().width() - look.width) / 2) : 0;
  const int y = screen ? std::max(0, (screen->geometry().height() - look.height) / 2) : 0;
  const WindowHandle frame =
      WinCreateWindow(desktop_window, message_class, title ? title : look.title.c_str(), 0, x, y, look.width,
                      look.height, 0, top_of_siblings, 0, nullptr, nullptr);
  Waiting state;
  // state is a local variable, so waiting must be set back to outer before this function returns.
  Waiting* outer = std::exchange(waiting, &state);
  QWidget* holder = windowing::widget_of(frame);
  auto* layout = new QVBoxLayout(holder);
  auto* label = new QLabel(to_unicode(text));
  label->setObjectName("message");
  label->setWordWrap(true);
  layout->addWidget(label);
  if (below && *below) layout->addWidget(new QLabel(to_unicode(below)));
  auto* buttons = new QHBoxLayout;
  for (const Message::Button& button : message.buttons) {
    auto* pressed = new QPushButton(shown_label(button.text));
    const std::uint16_t answer = button.answer;
    QObject::connect(pressed, &QPushButton::clicked, [&state, answer, frame] {
      state.answered = true;
      state.answer = answer;
      WinPostMsg(frame, answered, 0, 0);
    });
    buttons->addWidget(pressed);
  }
  layout->addLayout(buttons);
  // Qt applies a change of modality only to a hidden window, so this has to come before
  // WinShowWindow.
  holder->setWindowModality(Qt::ApplicationModal);
  WinShowWindow(frame, true);
  WinSetActiveWindow(desktop_window, frame);

  std::vector<QueuedMessage> held;
  while (!state.answered) {
    QueuedMessage taken;
    const bool going_on = WinGetMsg(1, &taken, 0, 0, 0);
    // Messages for object windows are set aside while the message is up; the others are
    // dispatched, which keeps the windows on the screen working.
    if (going_on && !is_object_window(taken.window)) {
      WinDispatchMsg(1, &taken);
      continue;
    }
    held.push_back(taken);
    // A program that stops never waits for the user.
    if (!going_on || taken.message == window_message::destroy) break;
  }
  waiting = outer;
  WinDestroyWindow(frame);
  // What was held goes back in the order it came, including the message that broke off the loop,
  // so the program's own loop still gets it.
  for (const QueuedMessage& message_held : held) {
    WinPostMsg(message_held.window, message_held.message, message_held.first, message_held.second);
  }
  return state.answered ? state.answer : 0;
}

}  // namespace qel::platform::toolkit

namespace qel {
using namespace platform::toolkit;

// The checks run before anything is shown, and answer is written only when the code is done.
// Inserts may be null if count is 0.
extern "C" ToolkitCode PyxShowMessage(ConnectionHandle handle, std::uint16_t number, std::uint32_t,
                                      PanelId panel, std::uint16_t, const MessageInsert* inserts,
                                      std::uint16_t count, const char* first_text, const char* second_text,
                                      std::uint16_t, std::uint16_t* answer) noexcept {
  const Connection* connection = Toolkit::instance().find_connection(handle);
  if (!connection) return toolkit_code::unknown_connection;
  if (!answer || (count > 0 && !inserts)) return toolkit_code::not_allowed;
  if (count > most_message_inserts) return toolkit_code::too_many_inserts;
  const Message* message = find_in_files(*connection, number, &PanelFile::messages);
  if (!message) return toolkit_code::no_message;
  // One message at a time: the user answers it before the next.
  static bool shown = false;
  // run_message dispatches messages while it waits, so a call can arrive here before the first one
  // has returned. It is refused, not queued.
  if (shown) return toolkit_code::message_up;
  const PanelTemplate* look = find_in_files(*connection, panel, &PanelFile::panels);
  if (!look) return toolkit_code::no_template;
  shown = true;
  *answer =
      run_message(*message, *look, with_inserts(message->text, inserts, count), first_text, second_text);
  shown = false;
  return toolkit_code::done;
}

}  // namespace qel
