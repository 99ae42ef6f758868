// `notebook_scenario`: a window that holds a notebook, loaded by name as the windowed interface loads it,
// for a test that works it with real keys and clicks. Seven major tabs, the third with two minor ones,
// a page window for each page, the spiral binding, back pages at the bottom right and the status text on
// the right. It prints where the third major tab lies on the screen, each page that the notebook says it
// turned to, and after each key how often the alarm sounded; it ends when its window is closed.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/processes/modules.h"
#include "platform/window_system/desktop.h"
#include "qel/notebook.h"
#include "ui/zufnbp/notebook.h"

namespace qel {
namespace {

constexpr const char* names[] = {"~Alpha", "~Bravo", "~Charlie", "~Delta", "~Echo", "~Foxtrot", "~Golf"};
WindowHandle book = 0;
WindowProcedure book_procedure = nullptr;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string tab_text_of(PageId page) {
  char text[64] = {};
  NotebookTextRequest request;
  request.length = sizeof text;
  request.buffer = text;
  WinSendMsg(book, notebook_message::query_tab_text, page, Far<NotebookTextRequest>(&request).value());
  return text;
}

MessageResult owner_procedure(WindowHandle window, MessageNumber message, MessageParameter first,
                              MessageParameter second) {
  if (message == window_message::control && high_word(first) == notebook_notification::page_selected) {
    const auto* selected = Far<NotebookPageSelected>::from_value(second).get();
    say("seen selected " + tab_text_of(static_cast<PageId>(selected->new_top.get())));
    return 0;
  }
  if (message == window_message::close) {
    WinPostMsg(0, window_message::quit, 0, 0);
    return 0;
  }
  return WinDefWindowProc(window, message, first, second);
}

// Sees each key after the notebook has handled it.
MessageResult watching_procedure(WindowHandle window, MessageNumber message, MessageParameter first,
                                 MessageParameter second) {
  const MessageResult result = book_procedure(window, message, first, second);
  if (message == window_message::character && (low_word(first) & key_flag::key_up) == 0) {
    say("key done alarms " + std::to_string(platform::windowing::Desktop::instance().alarms));
  }
  return result;
}

// Where a point of the notebook lies on the screen, counted from the top left as the display does.
void say_place(const char* what, std::int32_t x, std::int32_t y) {
  Point point{x, y};
  WinMapWindowPoints(book, desktop_window, &point, 1);
  const std::int32_t screen_height = WinQuerySysValue(desktop_window, SystemValue::screen_height);
  say(std::string("place ") + what + ' ' + std::to_string(point.x) + ' ' +
      std::to_string(screen_height - 1 - point.y));
}

int run() {
  if (WinInitialize(0) == 0 || WinCreateMsgQueue(1, 100) == 0) return 3;
  ModuleHandle notebooks = 0;
  if (DosLoadModule(nullptr, 0, "ZUFNBP", &notebooks) != 0) return 6;
  if (!WinRegisterClass(0, "SCENARIOOWNER", owner_procedure, 0, 0)) return 4;
  const WindowHandle owner = WinCreateWindow(desktop_window, "SCENARIOOWNER", "Notebook scenario", 0, 100,
                                             100, 640, 400, 0, top_of_siblings, 1, nullptr, nullptr);
  book = WinCreateWindow(owner, notebook_class, "",
                         window_style::visible | notebook_style::polygon_tabs |
                             notebook_style::spiral_binding | notebook_style::status_right,
                         10, 10, 620, 380, owner, top_of_siblings, 77, nullptr, nullptr);
  if (owner == 0 || book == 0) return 5;
  WinSendMsg(book, notebook_message::set_dimensions, make_parameter(70, 24), notebook_dimension::major_tabs);
  WinSendMsg(book, notebook_message::set_dimensions, make_parameter(60, 20), notebook_dimension::minor_tabs);
  std::vector<PageId> majors;
  const auto add = [&](std::uint16_t style, const char* text) {
    const auto page = static_cast<PageId>(WinSendMsg(
        book, notebook_message::insert_page, 0,
        make_parameter(static_cast<std::uint16_t>(style | page_style::status_text | page_style::size_window),
                       page_order::last)));
    WinSendMsg(book, notebook_message::set_tab_text, page, Far<const char>(text).value());
    std::string status = std::string("Page of ") + text;
    std::erase(status, '~');
    WinSendMsg(book, notebook_message::set_status_text, page, Far<const char>(status.c_str()).value());
    // Each page has a window of its own, which the notebook sizes to its page area.
    const WindowHandle window =
        WinCreateWindow(book, "SCENARIOOWNER", "", 0, 0, 0, 10, 10, book, top_of_siblings,
                        static_cast<std::uint16_t>(500 + page), nullptr, nullptr);
    WinSendMsg(book, notebook_message::set_page_window, page, window);
    return page;
  };
  for (int index = 0; index < 7; ++index) {
    majors.push_back(add(page_style::major_tab, names[index]));
    if (index == 2) {
      add(page_style::minor_tab, "One");
      add(page_style::minor_tab, "Two");
    }
  }
  book_procedure = WinSubclassWindow(book, watching_procedure);
  WinShowWindow(owner, true);
  WinSetActiveWindow(desktop_window, owner);
  WinSetFocus(desktop_window, book);
  // The middle of the third major tab, which lies on the right.
  const Rectangle& tab =
      notebook::at<notebook::NotebookTab>(notebook::at<notebook::NotebookPage>(majors[2])->tab)->rectangle;
  say_place("third_tab", (tab.left + tab.right) / 2, (tab.bottom + tab.top) / 2);
  say("ready");
  QueuedMessage message;
  while (WinGetMsg(1, &message, 0, 0, 0)) WinDispatchMsg(1, &message);
  WinDestroyWindow(owner);
  WinTerminate(1);
  return 0;
}

}  // namespace
}  // namespace qel

int main() { return qel::run(); }
