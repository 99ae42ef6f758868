// `panel_scenario`: shows a panel of entry field, button, list and menu bar on the display, for a test that
// works it with real input. It prints where its controls lie on the screen, every notification that its
// panel procedure sees, and at the end the entry field's text; it ends when the panel is gone.
#include <cstdio>
#include <string>

#include "qel/toolkit.h"
#include "tests/bare_node/bare_node.h"

namespace qel {
namespace {

constexpr std::string_view panels = R"({
  "panels": [
    {"id": 100, "title": "Order entry", "width": 360, "height": 240, "system_menu": true,
     "menu": [{"id": 10, "text": "~File", "items": [{"id": 11, "text": "~Open"}, {"id": 12, "text": "~Save"}]}],
     "controls": [
       {"id": 1, "class": "ENTRYFIELD", "x": 10, "y": 170, "width": 200, "height": 26},
       {"id": 2, "class": "BUTTON", "x": 220, "y": 170, "width": 100, "height": 26, "text": "~Send"},
       {"id": 3, "class": "LISTBOX", "x": 10, "y": 10, "width": 200, "height": 140, "multiple": true,
        "entries": ["Bolts", "Nuts", "Washers"]}
     ]}
  ]
})";
constexpr PanelId panel_id = 40;
// The height of a list entry, which the test clicks one after the other.
constexpr std::int32_t entry_height = 14;

WindowProcedure kept_procedure = nullptr;
ConnectionHandle connection = 0;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Where a point of a window lies on the screen, counted from the top left as the display does.
void say_place(const char* what, ControlId control, std::int32_t x, std::int32_t from_top) {
  ToolkitRecord record;
  PyxSendMessage(connection, panel_id, control, toolkit_message::read_record,
                 Far<ToolkitRecord>(&record).value(), record_by_id, 1);
  Rectangle area;
  WinQueryWindowRect(record.window, &area);
  Point point{x, area.top - 1 - from_top};
  WinMapWindowPoints(record.window, desktop_window, &point, 1);
  const std::int32_t screen_height = WinQuerySysValue(desktop_window, SystemValue::screen_height);
  say(std::string("place ") + what + ' ' + std::to_string(point.x) + ' ' +
      std::to_string(screen_height - 1 - point.y));
}

MessageResult panel_procedure(WindowHandle window, MessageNumber message, MessageParameter first,
                              MessageParameter second) {
  if (message >= toolkit_message::close_panel && message <= toolkit_message::command) {
    say("seen " + std::to_string(message) + ' ' + std::to_string(low_word(first)) + ' ' +
        std::to_string(high_word(first)) + ' ' + std::to_string(second));
  }
  if (message == toolkit_message::close_panel && first != 0) {
    char text[256] = {};
    PyxSendMessage(0, window, 1, toolkit_message::query_text, 0, Far<char>(text).value(), 1);
    say(std::string("text ") + text);
    WinPostMsg(0, window_message::quit, 0, 0);
  }
  return kept_procedure(window, message, first, second);
}

int run() {
  const test::BareNode node;
  test::write_file(node.data() / "scenario.pan", panels);
  if (WinInitialize(0) == 0 || WinCreateMsgQueue(1, 100) == 0) return 3;
  if (PyxStart(nullptr, nullptr, nullptr) != 0) return 4;
  ToolkitClass panel_class;
  PyxQueryClass(toolkit_classes, "PYXWCPANEL", &panel_class);
  kept_procedure = reinterpret_cast<WindowProcedure>(Far<void>::from_value(panel_class.procedure).get());
  PyxRegisterClass(toolkit_classes, "PYXWCPANEL", panel_class.style, panel_class.window_bytes,
                   panel_procedure);
  FileSetRecord files;
  files.files[0].name = "SCENARIO";
  files.files[0].extension = "PAN";
  files.files[0].directory = "C:\\";
  const std::uint16_t template_id[17] = {100};
  if (PyxOpenConnection(&connection, "SCENARIO", &files, 1, nullptr, 0, 0, 0) != 0 ||
      PyxGetPanel(connection, panel_id, template_id, 0, 0, 0, 0) != 0 ||
      PyxDisplayPanel(connection, panel_id, 0, nullptr) != 0) {
    return 5;
  }
  say_place("field", 1, 20, 13);
  say_place("button", 2, 50, 13);
  say_place("first_entry", 3, 30, 2 + entry_height / 2);
  say_place("third_entry", 3, 30, 2 + entry_height * 5 / 2);
  say_place("menu", menu_bar, 14, 12);
  say("ready");
  QueuedMessage message;
  while (WinGetMsg(1, &message, 0, 0, 0)) WinDispatchMsg(1, &message);
  PyxStop(1, 1);
  WinTerminate(1);
  return 0;
}

}  // namespace
}  // namespace qel

int main() { return qel::run(); }
