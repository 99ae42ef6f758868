// `panel_scenario`: shows a panel of every control class, a menu bar and a control of a class library's
// own on the display, with the class extensions in, for a test that works it with real input; pressing
// its button shows a message with two inserts and two buttons, whose answer it prints. It prints
// where its controls lie on the screen, every notification that its panel procedure sees (a drop with its
// record), and at the end the entry field's text; it ends when the panel is gone.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/processes/modules.h"
#include "qel/toolkit.h"
#include "tests/bare_node/bare_node.h"

namespace qel {
namespace {

constexpr std::string_view panels = R"({
  "messages": [{"id": 133, "text": "Order %1 for %2 is late.",
                "buttons": [{"text": "~Wait", "answer": 1}, {"text": "~Cancel", "answer": 7}]}],
  "panels": [
    {"id": 32, "title": "Late order", "width": 300, "height": 120},
    {"id": 100, "title": "Order entry", "width": 640, "height": 420, "system_menu": true,
     "menu": [{"id": 10, "text": "~File", "items": [{"id": 11, "text": "~Open"}, {"id": 12, "text": "~Save"}]}],
     "controls": [
       {"id": 1, "class": "ENTRYFIELD", "x": 10, "y": 350, "width": 200, "height": 26},
       {"id": 2, "class": "BUTTON", "x": 220, "y": 350, "width": 100, "height": 26, "text": "~Send"},
       {"id": 3, "class": "LISTBOX", "x": 10, "y": 190, "width": 200, "height": 140, "multiple": true,
        "entries": ["Bolts", "Nuts", "Washers"]},
       {"id": 4, "class": "STATIC", "x": 330, "y": 350, "width": 80, "height": 26, "text": "Pieces"},
       {"id": 5, "class": "CHKB", "x": 420, "y": 350, "width": 100, "height": 26, "text": "~Urgent"},
       {"id": 6, "class": "MLE", "x": 220, "y": 270, "width": 200, "height": 60, "text": "Remarks"},
       {"id": 7, "class": "OUTPUTF", "x": 430, "y": 300, "width": 200, "height": 26, "text": "Order 4711"},
       {"id": 8, "class": "GROUP", "x": 430, "y": 190, "width": 200, "height": 100, "text": "Shift",
        "entries": ["~Early", "~Late"]},
       {"id": 9, "class": "COMBOBOX", "x": 220, "y": 230, "width": 200, "height": 26, "entries": ["Steel", "Brass"]},
       {"id": 13, "class": "SPINGROUP", "x": 220, "y": 190, "width": 90, "height": 26, "text": "12"},
       {"id": 14, "class": "FRAMELINE", "x": 10, "y": 180, "width": 620, "height": 2},
       {"id": 15, "class": "ICON", "x": 320, "y": 190, "width": 32, "height": 32},
       {"id": 16, "class": "IMAGE", "x": 360, "y": 190, "width": 32, "height": 32},
       {"id": 17, "class": "GRAPHICS", "x": 395, "y": 190, "width": 32, "height": 32},
       {"id": 18, "class": "NOTEBOOK", "x": 10, "y": 10, "width": 200, "height": 160,
        "entries": ["~Parts", "~Tools"], "page_panels": [101, 102]},
       {"id": 19, "class": "CONTAINER", "x": 220, "y": 10, "width": 170, "height": 160,
        "entries": ["Pump", "Valve"]},
       {"id": 20, "class": "CONTAINER", "x": 400, "y": 90, "width": 230, "height": 80},
       {"id": 21, "user_class": "UJACK", "x": 400, "y": 10, "width": 120, "height": 70}
     ]},
    {"id": 101, "title": "Parts", "width": 120, "height": 60,
     "controls": [{"id": 30, "class": "CHKB", "x": 4, "y": 30, "width": 100, "height": 22, "text": "In stock"}]},
    {"id": 102, "title": "Tools", "width": 120, "height": 60,
     "controls": [{"id": 31, "class": "STATIC", "x": 4, "y": 30, "width": 100, "height": 22, "text": "Wrenches"}]}
  ]
})";
constexpr PanelId panel_id = 40;
// The height of a list entry, which the test clicks one after the other.
constexpr std::int32_t entry_height = 14;
// How far the middle of the window manager's close button lies left of the frame's right edge and above
// its top.
constexpr std::int32_t title_button_inset = 10;

WindowProcedure kept_procedure = nullptr;
// Posted to the panel window when the button is pressed: the message is shown once the notification is done.
constexpr MessageNumber show_message = window_message::first_of_user + 7;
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

// What a program does with a drop: it moves the record from the container it left to the one it was
// dropped on, where the pointer is.
void move_record(WindowHandle panel_window, ControlId source, ControlId target, std::uint16_t id) {
  Far<ContainerRecord> lent;
  if (PyxSendMessage(connection, panel_id, source, toolkit_message::record_copy,
                     make_parameter(id, record_mode::lend), Far<Far<ContainerRecord>>(&lent).value(),
                     1) != 0) {
    say("no copy of " + std::to_string(id));
    return;
  }
  ContainerRecord gone[2] = {};
  gone[0].id = id;
  Far<ContainerRecord> removal(gone);
  PyxSendMessage(connection, panel_id, source, toolkit_message::insert_entries, 0,
                 Far<Far<ContainerRecord>>(&removal).value(), 1);
  const std::uint32_t inserted = PyxSendMessage(connection, panel_id, target, toolkit_message::insert_entries,
                                                0, Far<Far<ContainerRecord>>(&lent).value(), 1);
  Point pointer;
  WinQueryPointerPos(desktop_window, &pointer);
  WinMapWindowPoints(desktop_window, panel_window, &pointer, 1);
  I32 offsets[2] = {};
  WinSendMsg(panel_window, toolkit_message::view_offsets, Far<I32>(offsets).value(), view_offsets_of_panel);
  PlaceEntry place[2] = {};
  place[0].x = pointer.x + offsets[0];
  place[0].y = pointer.y + offsets[1];
  place[0].id = id;
  PyxSendMessage(connection, panel_id, target, toolkit_message::place_items, make_parameter(id, 0),
                 Far<PlaceEntry>(place).value(), 1);
  PyxSendMessage(connection, panel_id, source, toolkit_message::record_copy,
                 make_parameter(id, record_mode::release), 0, 1);
  ContainerRecord there{};
  const bool in_target =
      PyxSendMessage(connection, panel_id, target, toolkit_message::record_copy,
                     make_parameter(id, record_mode::read), Far<ContainerRecord>(&there).value(), 1) == 0;
  const bool in_source =
      PyxSendMessage(connection, panel_id, source, toolkit_message::record_copy,
                     make_parameter(id, record_mode::read), Far<ContainerRecord>(&there).value(), 1) == 0;
  say("moved " + std::to_string(id) + (inserted == 0 && in_target && !in_source ? " whole" : " not whole"));
}

MessageResult panel_procedure(WindowHandle window, MessageNumber message, MessageParameter first,
                              MessageParameter second) {
  if (message == toolkit_message::drop) {
    const auto* items = Far<ItemStructure>::from_value(second).get();
    const ContainerRecord* record = items->records.get();
    say("seen 4161 " + std::to_string(low_word(first)) + " record " + std::to_string(record->id) + " " +
        record->text.get() + " from " + std::to_string(record->source) + " mode " +
        std::to_string(items->mode));
    move_record(window, record->source, low_word(first), record->id);
  }
  if (message >= toolkit_message::close_panel && message <= toolkit_message::command) {
    say("seen " + std::to_string(message) + ' ' + std::to_string(low_word(first)) + ' ' +
        std::to_string(high_word(first)) + ' ' + std::to_string(second));
  }
  if (message == toolkit_message::command && first == make_parameter(2, 0)) {
    WinPostMsg(window, show_message, 0, 0);
  }
  if (message == show_message) {
    const MessageInsert inserts[2] = {{"4711", 0}, {nullptr, 12}};
    std::uint16_t answer = 0;
    say("message shown");
    const ToolkitCode code =
        PyxShowMessage(connection, 133, 0, 32, 0, inserts, 2, nullptr, nullptr, 0, &answer);
    say("answer " + std::to_string(code) + ' ' + std::to_string(answer));
    return 0;
  }
  if (message == toolkit_message::close_panel && first != 0) {
    // The panel goes, but its controls are still there.
    const std::uint32_t size = PyxSendMessage(0, window, 0, toolkit_message::children, 0, 0, 1);
    std::vector<U16> ids(high_word(size) / 2);
    PyxSendMessage(0, window, 0, toolkit_message::children, 0, Far<U16>(ids.data()).value(), 1);
    std::string listed = "children";
    for (const U16 id : ids) listed += ' ' + std::to_string(static_cast<std::uint16_t>(id));
    say(listed);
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
  // The libraries that the windowed interface loads by name: the notebook, the sample class library, the
  // class extensions.
  ModuleHandle notebooks = 0;
  ModuleHandle sample = 0;
  ModuleHandle extensions = 0;
  void* initialise = nullptr;
  void* extend = nullptr;
  if (DosLoadModule(nullptr, 0, "ZUFNBP", &notebooks) != 0 ||
      DosLoadModule(nullptr, 0, "UDEFDEMO", &sample) != 0 ||
      DosLoadModule(nullptr, 0, "PYX22EXT", &extensions) != 0 ||
      DosGetProcAddr(sample, "INITUDEF", &initialise) != 0 ||
      DosGetProcAddr(extensions, "PYXREGISTERCLASSEXTENSIONS", &extend) != 0) {
    return 6;
  }
  if (PyxStart(nullptr, nullptr, nullptr) != 0) return 4;
  ToolkitClass panel_class;
  PyxQueryClass(toolkit_classes, "PYXWCPANEL", &panel_class);
  kept_procedure = reinterpret_cast<WindowProcedure>(Far<void>::from_value(panel_class.procedure).get());
  PyxRegisterClass(toolkit_classes, "PYXWCPANEL", panel_class.style, panel_class.window_bytes,
                   panel_procedure);
  reinterpret_cast<std::uint16_t (*)()>(initialise)();
  if (reinterpret_cast<std::uint16_t (*)()>(extend)() != 0) return 7;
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
  // The picture controls show the notebook library's page-button pictures.
  std::string pictures = "pictures";
  for (const auto& [control, bitmap] : {std::pair<ControlId, std::uint16_t>{15, 13}, {16, 15}, {17, 14}}) {
    const BitmapHandle picture = GpiLoadBitmap(0, static_cast<std::uint16_t>(notebooks), bitmap, 32, 32);
    pictures += ' ' + std::to_string(PyxSendMessage(connection, panel_id, control,
                                                    toolkit_message::set_picture, 0, picture, 1));
  }
  say(pictures);
  say_place("field", 1, 20, 13);
  say_place("button", 2, 50, 13);
  say_place("first_entry", 3, 30, 2 + entry_height / 2);
  say_place("third_entry", 3, 30, 2 + entry_height * 5 / 2);
  say_place("menu", menu_bar, 14, 12);
  // The first record of the first container, and the middle of the second.
  say_place("record", 19, 36, 20);
  say_place("other_container", 20, 115, 22);
  // The window manager's close button, in the right corner of the title bar above the frame.
  {
    ToolkitRecord record;
    PyxSendMessage(connection, panel_id, 0, toolkit_message::read_record, Far<ToolkitRecord>(&record).value(),
                   record_by_id, 1);
    const WindowHandle frame =
        WinQueryWindow(WinQueryWindow(record.window, Relative::parent), Relative::parent);
    Rectangle area;
    WinQueryWindowRect(frame, &area);
    Point corner{area.right, area.top};
    WinMapWindowPoints(frame, desktop_window, &corner, 1);
    const std::int32_t screen_height = WinQuerySysValue(desktop_window, SystemValue::screen_height);
    say("place close " + std::to_string(corner.x - title_button_inset) + ' ' +
        std::to_string(screen_height - corner.y - title_button_inset));
  }
  say("ready");
  QueuedMessage message;
  while (WinGetMsg(1, &message, 0, 0, 0)) WinDispatchMsg(1, &message);
  say("after the close " +
      std::to_string(PyxSendMessage(connection, panel_id, 0, toolkit_message::query_state, 0, 254, 1)));
  PyxStop(1, 1);
  WinTerminate(1);
  return 0;
}

}  // namespace
}  // namespace qel

int main() { return qel::run(); }
