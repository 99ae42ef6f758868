/*
 * Tests the panel toolkit end to end: the fixture starts it on a temporary node, writes a panel
 * file, and puts a recording procedure in front of the toolkit's own panel procedure. A test opens
 * a connection, makes panels from templates by number, then drives them from two sides: through
 * PyxSendMessage as a program would, and through the Qt widgets as a user would. What the panels
 * tell lands in namespace-wide variables, mainly the list seen, which the tests search or empty
 * between steps. Work that goes through the message queue is carried out by run_posted before its
 * results are checked.
 */
#include "qel/toolkit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <tuple>
#include <vector>

#include "platform/processes/modules.h"
#include "platform/window_system/widgets.h"
#include "tests/bare_node/bare_node.h"

namespace qel {
namespace {

using platform::windowing::widget_of;
using testing::Contains;

// The panel file that SetUp writes for the tests. Ids, texts, sizes and entry orders here are
// repeated as expected values below, so a change here needs the matching change there. Heights
// count from the bottom edge: control 9 of panel 101 has y 10 and height 40, and its top is later
// expected at 50. Panel 32 is the one messages are shown in, and button 5 of panel 100 names panel
// 103 as the one it opens.
constexpr std::string_view test_panels = R"({
  "texts": [{"id": 1, "text": "Orders"}],
  "messages": [{"id": 133, "text": "Order %1 for %2 is late.",
                "buttons": [{"text": "~Wait", "answer": 1}, {"text": "~Cancel", "answer": 7}]}],
  "panels": [
    {"id": 32, "title": "Message", "width": 300, "height": 120},
    {"id": 100, "title": "Order entry", "width": 360, "height": 240, "system_menu": true,
     "menu": [{"id": 10, "text": "~File", "items": [{"id": 11, "text": "~Open"}, {"id": 12, "text": "~Save"}]}],
     "controls": [
       {"id": 1, "class": "ENTRYFIELD", "x": 10, "y": 170, "width": 200, "height": 26, "text": ""},
       {"id": 2, "class": "BUTTON", "x": 220, "y": 170, "width": 100, "height": 26, "text": "~Send",
        "default": true},
       {"id": 5, "class": "BUTTON", "x": 220, "y": 130, "width": 100, "height": 26, "text": "~More",
        "opens": 103},
       {"id": 3, "class": "LISTBOX", "x": 10, "y": 10, "width": 200, "height": 140, "multiple": true,
        "entries": ["Bolts", "Nuts", "Washers"]},
       {"id": 4, "class": "STATIC", "x": 220, "y": 120, "width": 100, "height": 26, "text": "Pieces"}
     ]},
    {"id": 102, "title": "Every class", "width": 400, "height": 300,
     "controls": [
       {"id": 1, "class": "CHKB", "x": 10, "y": 260, "width": 120, "height": 24, "text": "~Urgent"},
       {"id": 2, "class": "MLE", "x": 10, "y": 180, "width": 180, "height": 70, "text": "first line"},
       {"id": 3, "class": "OUTPUTF", "x": 200, "y": 260, "width": 180, "height": 24, "text": "read only"},
       {"id": 4, "class": "GROUP", "x": 200, "y": 150, "width": 180, "height": 100, "text": "Shift",
        "entries": ["~Early", "~Late"]},
       {"id": 5, "class": "COMBOBOX", "x": 10, "y": 140, "width": 180, "height": 26, "entries": ["A", "B"]},
       {"id": 6, "class": "SPINGROUP", "x": 10, "y": 100, "width": 80, "height": 26, "text": "3"},
       {"id": 7, "class": "FRAMELINE", "x": 10, "y": 90, "width": 380, "height": 2},
       {"id": 8, "class": "ICON", "x": 10, "y": 40, "width": 32, "height": 32},
       {"id": 9, "class": "IMAGE", "x": 60, "y": 40, "width": 32, "height": 32},
       {"id": 10, "class": "GRAPHICS", "x": 110, "y": 40, "width": 32, "height": 32}
     ]},
    {"id": 103, "title": "Details", "width": 200, "height": 100},
    {"id": 104, "title": "Stores", "width": 400, "height": 200,
     "controls": [
       {"id": 1, "class": "CONTAINER", "x": 10, "y": 10, "width": 180, "height": 180, "entries": ["Pump"]},
       {"id": 2, "class": "CONTAINER", "x": 210, "y": 10, "width": 180, "height": 180}
     ]},
    {"id": 105, "title": "Plant", "width": 400, "height": 200,
     "controls": [
       {"id": 1, "class": "CONTAINER", "x": 10, "y": 10, "width": 380, "height": 180, "view": "tree",
        "columns": ["Part", "Hall", "Count"]}
     ]},
    {"id": 106, "title": "Shift plan", "width": 300, "height": 60,
     "controls": [
       {"id": 1, "class": "SPINGROUP", "x": 10, "y": 15, "width": 280, "height": 30,
        "fields": [{"id": 1, "text": "Day"}, {"id": 2, "low": 1, "high": 31, "value": 5}]}
     ]},
    {"id": 101, "title": "Own control", "width": 200, "height": 100,
     "controls": [{"id": 9, "user_class": "UTEST", "x": 10, "y": 10, "width": 50, "height": 40}]}
  ]
})";

// One recorded message with both parameters as they came. For a creation message own_control puts
// the window handle into first instead.
struct Seen {
  MessageNumber message;
  MessageParameter first;
  MessageParameter second;
};
// The notifications in the order they came. The fixture does not empty it, so a test clears it
// before a step whose silence or order it wants to prove.
std::vector<Seen> seen;
// The toolkit's panel procedure, which SetUp replaces. It has to be set before a panel is made,
// because program_procedure passes its messages on through it.
WindowProcedure kept_procedure = nullptr;
// The record that the last 4145 told, and its second parameter.
std::uint16_t opened_record = 0;
MessageParameter opened_items = 0;
// What the panel listed as its controls when it was told that it goes.
std::vector<std::uint16_t> controls_at_the_end;

// The program's own procedure for panels, as a framework registers it: it sees every notification and
// passes all on.
MessageResult program_procedure(WindowHandle window, MessageNumber message, MessageParameter first,
                                MessageParameter second) {
  // The range test relies on the numeric order of the message constants: focus, selected and
  // changed have to lie between close_panel and command to be recorded. The two openings lie
  // outside it and are named one by one.
  if ((message >= toolkit_message::close_panel && message <= toolkit_message::command) ||
      message == toolkit_message::opened || message == toolkit_message::item_opened) {
    seen.push_back({message, first, second});
  }
  if (message == toolkit_message::item_opened) {
    // The second parameter is the address of the item structure in its far form. The id is taken
    // out here, while the message is being handled, so that a test need not follow the address
    // afterwards.
    const auto* items = Far<ItemStructure>::from_value(second).get();
    // A structure that carries one record gives that record's id; another count leaves 0, which
    // matches none of the ids the tests expect.
    opened_record =
        items->count == 1 ? static_cast<std::uint16_t>(items->records.get()->id) : std::uint16_t{0};
    opened_items = second;
  }
  // A close comes twice: with 0 as the question and with another value as the end. The controls
  // are read at the end, which shows that they can still be asked for at that moment.
  if (message == toolkit_message::close_panel && first != 0) {
    // Connection 0 with a window handle in place of the panel id addresses the panel by its
    // window. Without a buffer the call tells the size in bytes in its high word; an id takes two
    // bytes, so 14 bytes make room for 7 ids.
    const std::uint32_t size = PyxSendMessage(0, window, 0, toolkit_message::children, 0, 0, 1);
    std::vector<U16> ids(high_word(size) / 2);
    PyxSendMessage(0, window, 0, toolkit_message::children, 0, Far<U16>(ids.data()).value(), 1);
    controls_at_the_end.assign(ids.begin(), ids.end());
  }
  // Passing on comes last: the records above are taken before the toolkit acts on the message,
  // which matters for the end of a panel.
  return kept_procedure(window, message, first, second);
}

// Needs one entry in which the number and both parameters match exactly. It tells nothing of order
// or of how often, so tests that care about these look into seen themselves.
bool was_seen(MessageNumber message, MessageParameter first, MessageParameter second) {
  return std::ranges::any_of(seen, [&](const Seen& one) {
    return one.message == message && one.first == first && one.second == second;
  });
}

// Brings the toolkit up for one test and takes it down again, with helpers for the steps most
// tests begin with. The helpers address controls by connection, panel id and control id, the way a
// program does.
class Toolkit : public testing::Test {
 protected:
  // The order matters: the window system comes first, then its queue, then the toolkit, and only a
  // started toolkit can be asked for its panel class. The class has to be replaced before a test
  // makes its first panel.
  void SetUp() override {
    // Qt reads this variable when its application object is made, so it is set before anything
    // else starts. The offscreen platform lets the tests run without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The name is written in small letters while connect asks for TESTPAN with extension PAN, so
    // the tests also rely on file names being found whatever their case.
    test::write_file(node_.data() / "testpan.pan", test_panels);
    ASSERT_NE(WinInitialize(0), 0u);
    ASSERT_NE(WinCreateMsgQueue(1, 100), 0u);
    ASSERT_EQ(PyxStart(nullptr, nullptr, nullptr), 0);
    ToolkitClass panel_class;
    ASSERT_EQ(PyxQueryClass(toolkit_classes, "PYXWCPANEL", &panel_class), 0);
    // The class record holds the procedure as a far value, which is turned back into a native
    // pointer before it can be called.
    kept_procedure = reinterpret_cast<WindowProcedure>(Far<void>::from_value(panel_class.procedure).get());
    // Registering the same name again with the style and window bytes just read changes nothing
    // but the procedure, so the toolkit's panels keep their layout while their messages come
    // through program_procedure.
    ASSERT_EQ(PyxRegisterClass(toolkit_classes, "PYXWCPANEL", panel_class.style, panel_class.window_bytes,
                               program_procedure),
              0);
  }
  // Takes down in the opposite order: the toolkit first, while the window system it is built on is
  // still there.
  void TearDown() override {
    PyxStop(1, 1);
    WinTerminate(1);
  }

  // A file set with a single file. Drive C: stands for the node's data directory, which is why
  // files written below node_.data() are found under C:\.
  static FileSetRecord files(const char* name) {
    FileSetRecord set;
    set.version = 200;
    set.files[0].name = name;
    set.files[0].extension = "PAN";
    set.files[0].directory = "C:\\";
    return set;
  }
  // Opens the panel file of SetUp. A fatal assertion cannot stand in a function that returns a
  // value, so a failed open is noted and the caller gets whatever is in handle, 0 unless the call
  // wrote to it.
  ConnectionHandle connect() {
    const FileSetRecord set = files("TESTPAN");
    ConnectionHandle handle = 0;
    EXPECT_EQ(PyxOpenConnection(&handle, "TEST", &set, 1, nullptr, 0, 0, 0), 0);
    return handle;
  }
  // Panel `id` from template `made`, shown.
  static void show(ConnectionHandle handle, PanelId id, std::uint16_t made) {
    // The template's number goes into the first of 17 words and the remaining ones are zero. A
    // failed assertion in this helper leaves the helper alone; the test that called it goes on.
    const std::uint16_t template_id[17] = {made};
    ASSERT_EQ(PyxGetPanel(handle, id, template_id, 0, 0, 0, 0), 0);
    ASSERT_EQ(PyxDisplayPanel(handle, id, 0, nullptr), 0);
  }
  // Finds the window behind a control id through the toolkit's record of it. The fixed ids
  // menu_bar and system_menu work here like the ids of a template.
  static WindowHandle control(ConnectionHandle handle, PanelId panel, ControlId id) {
    ToolkitRecord record;
    EXPECT_EQ(PyxSendMessage(handle, panel, id, toolkit_message::read_record,
                             Far<ToolkitRecord>(&record).value(), record_by_id, 1),
              0u);
    return record.window;
  }
  // The panel as it shows, in the test's directory.
  static void save_picture(ConnectionHandle handle, PanelId panel, const std::string& name) {
    // Control id 0 means the panel itself, here and in the other messages sent to panels.
    ToolkitRecord record;
    ASSERT_EQ(PyxSendMessage(handle, panel, 0, toolkit_message::read_record,
                             Far<ToolkitRecord>(&record).value(), record_by_id, 1),
              0u);
    // Pending layout and paint events run first, so that the picture shows the state after the
    // test's last change.
    QCoreApplication::processEvents();
    const std::filesystem::path directory = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(directory);
    widget_of(record.window)->grab().save(QString::fromStdString((directory / name).string()));
  }
  // Handles what is in the queue now and comes back. The marker posted at the end stops the loop,
  // so it does not wait on an empty queue for a message that may not come.
  static void run_posted() {
    QueuedMessage message;
    // Far enough from first_of_user itself, which the message test posts to its own windows, so
    // the marker cannot be mistaken for one of those.
    constexpr MessageNumber all_taken = window_message::first_of_user + 999;
    WinPostMsg(0, all_taken, 0, 0);
    while (WinGetMsg(1, &message, 0, 0, 0) && message.message != all_taken) WinDispatchMsg(1, &message);
  }

  // As a member it exists before SetUp writes into its directory and lasts until TearDown has
  // stopped the toolkit.
  test::BareNode node_;
};

// Follows one panel from its making to its end. The steps build on each other: the button click is
// what takes the focus from the field, and the busy state set in the middle still holds when the
// frame is closed.
TEST_F(Toolkit, APanelIsAFrameWithClientPanelAndControlsThatTellWhatTheUserDoes) {
  const ConnectionHandle handle = connect();
  ASSERT_NE(handle, 0u);
  // Template 100 becomes panel 40: the number of a template and the id of the panel made from it
  // are independent, so several panels can come from one template.
  const std::uint16_t template_id[17] = {100};
  ASSERT_EQ(PyxGetPanel(handle, 40, template_id, 0, 0, 0, 0), 0);
  EXPECT_EQ(PyxGetPanel(handle, 40, template_id, 0, 0, 0, 0), toolkit_code::panel_id_in_use)
      << "one panel 40";
  // The id 32 is refused although template 100 is good, and with another code than an id in use.
  // The ids the tests pick for their own panels start at 33.
  EXPECT_EQ(PyxGetPanel(handle, 32, template_id, 0, 0, 0, 0), toolkit_code::not_allowed);
  ASSERT_EQ(PyxDisplayPanel(handle, 40, 0, nullptr), 0);

  ToolkitRecord panel_record;
  ASSERT_EQ(PyxSendMessage(handle, 40, 0, toolkit_message::read_record,
                           Far<ToolkitRecord>(&panel_record).value(), record_by_id, 1),
            0u);
  const WindowHandle panel = panel_record.window;
  EXPECT_EQ(panel_record.panel, 40);
  EXPECT_EQ(panel_record.connection->connection, handle);
  // Two steps up from the panel: its parent is the client window, whose parent is the frame. The
  // frame carries the title and stands on the desktop.
  const WindowHandle frame = WinQueryWindow(WinQueryWindow(panel, Relative::parent), Relative::parent);
  EXPECT_EQ(WinQueryWindow(frame, Relative::parent), desktop_window);
  char title[32];
  WinQueryWindowText(frame, sizeof title, title);
  EXPECT_STREQ(title, "Order entry");
  // Focus changes reach the widgets once their window is active, so the focus checks below would
  // depend on timing without this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(widget_of(frame)));
  const WindowHandle field = control(handle, 40, 1);
  EXPECT_EQ(WinQueryWindow(field, Relative::parent), panel);

  // The window's widget is a host around the Qt control, so input has to go to the child that
  // takes it. The focus notification carries the control's id and then 1 for gained or 0 for lost.
  QTest::mouseClick(widget_of(field)->findChild<QLineEdit*>(), Qt::LeftButton);
  EXPECT_TRUE(was_seen(toolkit_message::focus, make_parameter(1, 0), 1)) << "the field gained the focus";
  QTest::keyClicks(widget_of(field)->findChild<QLineEdit*>(), "12 bolts");
  char typed[256];
  ASSERT_EQ(PyxSendMessage(handle, 40, 1, toolkit_message::query_text, 0, Far<char>(typed).value(), 1), 0u);
  EXPECT_STREQ(typed, "12 bolts");

  QTest::mouseClick(widget_of(control(handle, 40, 2))->findChild<QPushButton*>(), Qt::LeftButton);
  EXPECT_TRUE(was_seen(toolkit_message::command, make_parameter(2, 0), 0));
  EXPECT_TRUE(was_seen(toolkit_message::focus, make_parameter(1, 0), 0)) << "the field lost it to the button";

  // The template allows several selections in this list; without that the second setSelected would
  // take the first one back and the size would be 1.
  auto* list = widget_of(control(handle, 40, 3))->findChild<QListWidget*>();
  list->item(0)->setSelected(true);
  list->item(2)->setSelected(true);
  EXPECT_EQ(list->selectedItems().size(), 2);
  EXPECT_TRUE(was_seen(toolkit_message::selected, make_parameter(3, 0), 0));

  // File is the only submenu of the template's bar, so the first QMenu found is the right one.
  QMenu* file_menu = widget_of(control(handle, 40, menu_bar))->findChild<QMenuBar*>()->findChild<QMenu*>();
  ASSERT_NE(file_menu, nullptr);
  // popup returns at once, where exec would wait for a choice. Opening is told as a selection with
  // the submenu's id 10 beside the id of the menu bar.
  file_menu->popup(QPoint(0, 0));
  EXPECT_TRUE(was_seen(toolkit_message::selected, make_parameter(menu_bar, 10), 1)) << "the submenu opened";
  // Index 1 is the second item, Save, whose template id 12 is then expected in the command.
  file_menu->actions().at(1)->trigger();
  EXPECT_TRUE(was_seen(toolkit_message::command, make_parameter(menu_bar, 12), 0));

  // Busy, the panel swallows what the user does.
  PyxSendMessage(handle, 40, 0, toolkit_message::set_state, 0,
                 make_parameter(state_bit::busy, state_bit::busy), 1);
  // The mask 254 asks for the state bits above the lowest one. The reply has two parts: the state
  // in the high word and the return code in the low word, hence high_word here.
  EXPECT_EQ(high_word(PyxSendMessage(handle, 40, 0, toolkit_message::query_state, 0, 254, 1)),
            state_bit::busy);
  // The same button was pressed earlier and its command is still listed, so without emptying the
  // list the next check would find the old entry.
  seen.clear();
  QTest::mouseClick(widget_of(control(handle, 40, 2))->findChild<QPushButton*>(), Qt::LeftButton);
  EXPECT_FALSE(was_seen(toolkit_message::command, make_parameter(2, 0), 0));

  // The operator closes it: first the question, then the end while the controls are still there.
  seen.clear();
  // The panel is still busy here: that state holds back the user's presses but not the closing.
  // Messages posted on the way have to run before the result is there.
  widget_of(frame)->close();
  run_posted();
  // The size is a fatal check because the next lines index the first two entries, and the order of
  // question and end can be read from nothing but their places.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, toolkit_message::close_panel);
  EXPECT_EQ(seen[0].first, 0u);
  EXPECT_EQ(seen[1].message, toolkit_message::close_panel);
  EXPECT_NE(seen[1].first, 0u);
  // The list was filled by program_procedure during the end notification. A control of the
  // template and both menus in it show that they were all still present then.
  EXPECT_THAT(controls_at_the_end, Contains(std::uint16_t{3}));
  EXPECT_THAT(controls_at_the_end, Contains(menu_bar));
  EXPECT_THAT(controls_at_the_end, Contains(system_menu));
  // Once the panel has ended its id is free of meaning to the toolkit and its frame is no window
  // any more.
  EXPECT_EQ(PyxSendMessage(handle, 40, 0, toolkit_message::query_state, 0, 254, 1),
            toolkit_code::unknown_panel);
  EXPECT_FALSE(WinIsWindow(1, frame));
}

// Procedure of the program's own control class. It records the creation with the window handle as
// first parameter, so that the test can match it with the window it finds afterwards.
MessageResult own_control(WindowHandle window, MessageNumber message, MessageParameter first,
                          MessageParameter second) {
  if (message == window_message::create) seen.push_back({message, window, 0});
  return WinDefWindowProc(window, message, first, second);
}

// Runs the text messages over the control classes of template 102, including those where text is
// converted or refused, and then checks the state and the notification styles of single classes.
TEST_F(Toolkit, EveryClassTakesItsTextAndTellsItsChoices) {
  const ConnectionHandle handle = connect();
  const std::uint16_t template_id[17] = {102};
  ASSERT_EQ(PyxGetPanel(handle, 40, template_id, 0, 0, 0, 0), 0);
  ASSERT_EQ(PyxDisplayPanel(handle, 40, 0, nullptr), 0);
  // The buffer starts zeroed, so a refused query gives an empty string next to the failed check
  // instead of stray characters.
  const auto text_of = [&](ControlId id) {
    char text[256] = {};
    EXPECT_EQ(PyxSendMessage(handle, 40, id, toolkit_message::query_text, 0, Far<char>(text).value(), 1), 0u);
    return std::string(text);
  };
  EXPECT_EQ(text_of(1), "~Urgent");
  EXPECT_EQ(text_of(2), "first line");
  EXPECT_EQ(text_of(3), "read only");
  EXPECT_EQ(text_of(6), "3");
  // The factor gives each control a text of its own: 1 gets "value 7" and 6 gets "value 42". A
  // text that reached a wrong control would show up.
  for (const ControlId id : {1, 2, 3, 4, 5, 6}) {
    const std::string text = "value " + std::to_string(id * 7);
    ASSERT_EQ(PyxSendMessage(handle, 40, id, toolkit_message::set_text, 0,
                             Far<const char>(text.c_str()).value(), 1),
              0u)
        << id;
    // Control 6 is a spin group with one number field. "value 42" does not start with a number,
    // and the field then reads as 0, while the others return the text unchanged.
    EXPECT_EQ(text_of(id), id == 6 ? std::string("0") : text) << id;
  }
  EXPECT_EQ(PyxSendMessage(handle, 40, 7, toolkit_message::set_text, 0, Far<const char>("x").value(), 1),
            toolkit_code::not_allowed)
      << "a frame line has no text";

  // A check box is pressed like a button and reads as checked.
  QTest::mouseClick(widget_of(control(handle, 40, 1))->findChild<QCheckBox*>(), Qt::LeftButton);
  EXPECT_TRUE(was_seen(toolkit_message::command, make_parameter(1, 0), 0));
  // The second parameter is a mask that picks the bits to report, here the one for checked, and
  // the reply has them in its high word.
  EXPECT_EQ(high_word(PyxSendMessage(handle, 40, 1, toolkit_message::query_state, 0, state_bit::checked, 1)),
            state_bit::checked);
  // The first word says which bits to change and the second gives their new values: checked with 0
  // clears that bit and leaves the others as they are.
  PyxSendMessage(handle, 40, 1, toolkit_message::set_state, 0, make_parameter(state_bit::checked, 0), 1);
  EXPECT_EQ(high_word(PyxSendMessage(handle, 40, 1, toolkit_message::query_state, 0, state_bit::checked, 1)),
            0);
  // An exact comparison, so the radio group has these two styles and no further ones.
  EXPECT_EQ(high_word(PyxSendMessage(handle, 40, 4, toolkit_message::notification_styles, 0, 0, 1)),
            notification_style::selection | notification_style::focus);
}

// Uses the menu inside the panel, which template 100 asks for with "system_menu", and expects the
// same question and end as closing the frame gives.
TEST_F(Toolkit, ThePanelsOwnSystemMenuTellsItOpensAndClosesThePanelLikeItsFrame) {
  const ConnectionHandle handle = connect();
  const std::uint16_t template_id[17] = {100};
  ASSERT_EQ(PyxGetPanel(handle, 40, template_id, 0, 0, 0, 0), 0);
  ASSERT_EQ(PyxDisplayPanel(handle, 40, 0, nullptr), 0);
  auto* button = widget_of(control(handle, 40, system_menu))->findChild<QToolButton*>();
  ASSERT_NE(button, nullptr);
  seen.clear();
  // The signal is raised directly, so the menu need not really appear. The second word is 0 here,
  // where the File submenu gave its id 10.
  Q_EMIT button->menu()->aboutToShow();
  EXPECT_TRUE(was_seen(toolkit_message::selected, make_parameter(system_menu, 0), 1));
  // The first action of the menu is the one that closes. Its effect comes through the queue, so
  // the posted messages run before the checks.
  button->menu()->actions().front()->trigger();
  run_posted();
  EXPECT_TRUE(was_seen(toolkit_message::close_panel, 0, 0));
  EXPECT_TRUE(was_seen(toolkit_message::close_panel, 1, 0));
  EXPECT_EQ(PyxSendMessage(handle, 40, 0, toolkit_message::query_state, 0, 254, 1),
            toolkit_code::unknown_panel);
}

// Covers the record tables by which a program changes lists and menus. The steps share panel 40,
// and each expected list or menu includes what earlier steps did to it.
TEST_F(Toolkit, ListsAndMenusTakeEntriesFromTheProgramAndAListTellsItsSelection) {
  const ConnectionHandle handle = connect();
  const std::uint16_t template_id[17] = {100};
  ASSERT_EQ(PyxGetPanel(handle, 40, template_id, 0, 0, 0, 0), 0);
  ASSERT_EQ(PyxDisplayPanel(handle, 40, 0, nullptr), 0);
  auto* list = widget_of(control(handle, 40, 3))->findChild<QListWidget*>();
  // Reads the rows from the widget, so the check covers what the user sees and not just what the
  // toolkit answers.
  const auto texts = [&] {
    std::vector<std::string> shown;
    for (int row = 0; row < list->count(); ++row) shown.push_back(list->item(row)->text().toStdString());
    return shown;
  };
  // Asks the toolkit for the ids of the selected entries, in the two steps a program needs: first
  // the count, then the table.
  const auto values = [&] {
    // Room for seven values and the closing entry. The list has at most four entries in this test.
    ValueEntry table[8];
    const std::uint32_t count =
        PyxSendMessage(handle, 40, 3, toolkit_message::query_values, query_value_count, 0, 1);
    EXPECT_EQ(low_word(count), 0);
    EXPECT_EQ(low_word(PyxSendMessage(handle, 40, 3, toolkit_message::query_values, query_values,
                                      Far<ValueEntry>(table).value(), 1)),
              0);
    std::vector<std::uint32_t> ids;
    for (std::uint16_t index = 0; index < high_word(count); ++index) ids.push_back(table[index].value);
    // The entry after the last value has type 0; a reader finds the end by it. With one value,
    // index 1 is the closing entry.
    EXPECT_EQ(table[high_word(count)].type, 0) << "the table is ended";
    return ids;
  };

  // A new entry first and selected, one changed, one taken away; the program's changes are not told.
  ListEntryRecord entries[4] = {};
  // No item id is given, so this record adds an entry, at position 1, the first place. The
  // template's entries have the ids 1 to 3, so the new one becomes 4 although it stands on top.
  entries[0].position = 1;
  entries[0].style = list_entry_style::selected | list_entry_style::cursor;
  entries[0].text = "Screws";
  entries[0].text_number = 71;
  // An item id together with a text changes that entry in place.
  entries[1].item = 2;
  entries[1].text = "Nuts M8";
  // An item id without a text takes the entry away, here Washers. The fourth record stays zero and
  // ends the table; without it the toolkit would read on.
  entries[2].item = 3;
  seen.clear();
  ASSERT_EQ(PyxSendMessage(handle, 40, 3, toolkit_message::insert_entries, 0,
                           Far<ListEntryRecord>(entries).value(), 1),
            0u);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Screws", "Bolts", "Nuts M8"}));
  EXPECT_EQ(values(), std::vector<std::uint32_t>{4}) << "the new entry took the next id";
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_TRUE(seen.empty());
  char text[256];
  ASSERT_EQ(PyxSendMessage(handle, 40, 3, toolkit_message::query_text, 4, Far<char>(text).value(), 1), 0u);
  EXPECT_STREQ(text, "Screws");
  EXPECT_EQ(PyxSendMessage(handle, 40, 3, toolkit_message::query_text, 3, Far<char>(text).value(), 1),
            toolkit_code::no_such_item);
  // No record here ends the table, so the toolkit has to stop at most_records. A record naming an
  // item without text means removal, yet entry 1 can still be chosen further down: the refused
  // table changed nothing.
  std::vector<ListEntryRecord> endless(most_records);
  for (ListEntryRecord& one : endless) one.item = 1;
  EXPECT_EQ(PyxSendMessage(handle, 40, 3, toolkit_message::insert_entries, 0,
                           Far<ListEntryRecord>(endless.data()).value(), 1),
            toolkit_code::no_end_of_records);
  // Entry 3 went with the first table, and its id is not reused, so naming it again is an error.
  ListEntryRecord gone[2] = {};
  gone[0].item = 3;
  EXPECT_EQ(PyxSendMessage(handle, 40, 3, toolkit_message::insert_entries, 0,
                           Far<ListEntryRecord>(gone).value(), 1),
            toolkit_code::no_such_item);

  // The given values replace the selection: entry 4 was selected before and is missing from the
  // result. The empty entry ends the table.
  const ValueEntry chosen[3] = {{1, value_type::number}, {2, value_type::number}, {}};
  ASSERT_EQ(
      PyxSendMessage(handle, 40, 3, toolkit_message::set_values, 1, Far<const ValueEntry>(chosen).value(), 1),
      0u);
  EXPECT_EQ(values(), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(PyxSendMessage(handle, 40, 1, toolkit_message::query_values, query_value_count, 0, 1),
            toolkit_code::not_allowed)
      << "an entry field has no value list";

  // An item into the File submenu, chosen like the template's own.
  MenuEntryRecord item[2] = {};
  // Item 13 goes to the end of the menu with id 10, which is File. The second record stays zero
  // and ends the table.
  item[0].item = 13;
  item[0].menu = 10;
  item[0].style = menu_entry_style::text;
  item[0].text = "~Print";
  item[0].position = menu_end;
  ASSERT_EQ(PyxSendMessage(handle, 40, menu_bar, toolkit_message::insert_menu_entries, 0,
                           Far<MenuEntryRecord>(item).value(), 1),
            0u);
  QMenu* file_menu = widget_of(control(handle, 40, menu_bar))->findChild<QMenuBar*>()->findChild<QMenu*>();
  ASSERT_EQ(file_menu->actions().size(), 3);
  // The toolkit marks a mnemonic with a tilde and Qt with an ampersand, so "~Print" has to arrive
  // as "&Print".
  EXPECT_EQ(file_menu->actions().at(2)->text().toStdString(), "&Print");
  file_menu->actions().at(2)->trigger();
  EXPECT_TRUE(was_seen(toolkit_message::command, make_parameter(menu_bar, 13), 0));
  EXPECT_EQ(PyxSendMessage(handle, 40, 3, toolkit_message::insert_menu_entries, 0,
                           Far<MenuEntryRecord>(item).value(), 1),
            toolkit_code::not_allowed)
      << "a list takes no menu items";

  // A picture into the system menu stays in sight beside it, and the menu bar moves over for it.
  const BitmapHeader header{sizeof(BitmapHeader), 32, 32, 1, 24};
  MenuEntryRecord alert[2] = {};
  // The largest 16-bit number as an id shows that it comes back whole in the command and is not
  // taken for a missing id.
  alert[0].item = 0xFFFF;
  alert[0].menu = system_menu;
  alert[0].style = menu_entry_style::picture;
  alert[0].picture_handle = GpiCreateBitmap(0, &header, 0, nullptr, nullptr);
  alert[0].picture_number = 202;
  alert[0].shown = 2;
  alert[0].position = menu_end;
  ASSERT_EQ(PyxSendMessage(handle, 40, system_menu, toolkit_message::insert_menu_entries, 0,
                           Far<MenuEntryRecord>(alert).value(), 1),
            0u);
  Rectangle place;
  WinQueryWindowPos(control(handle, 40, menu_bar), &place);
  // The system menu and the picture each take a square of 28, so the bar starts at 56. Once the
  // picture is gone it starts at 28 again.
  EXPECT_EQ(place.left, 2 * 28);
  QToolButton* beside = nullptr;
  // Both the menu's own button and the picture are QToolButtons. A default action is what tells
  // the picture's button from the other one.
  for (QToolButton* button : widget_of(control(handle, 40, system_menu))->findChildren<QToolButton*>()) {
    if (button->defaultAction()) beside = button;
  }
  ASSERT_NE(beside, nullptr);
  EXPECT_FALSE(beside->icon().isNull());
  seen.clear();
  beside->click();
  EXPECT_TRUE(was_seen(toolkit_message::command, make_parameter(system_menu, 0xFFFF), 0));
  // Neither text nor picture: the item goes.
  alert[0] = MenuEntryRecord{};
  alert[0].item = 0xFFFF;
  alert[0].menu = system_menu;
  ASSERT_EQ(PyxSendMessage(handle, 40, system_menu, toolkit_message::insert_menu_entries, 0,
                           Far<MenuEntryRecord>(alert).value(), 1),
            0u);
  WinQueryWindowPos(control(handle, 40, menu_bar), &place);
  EXPECT_EQ(place.left, 28);
  // No button with a default action is left, so the picture's button itself went and not just its
  // image.
  for (QToolButton* button : widget_of(control(handle, 40, system_menu))->findChildren<QToolButton*>()) {
    EXPECT_EQ(button->defaultAction(), nullptr);
  }

  // A button whose template opens a panel: pressed, it tells so after its command.
  seen.clear();
  QTest::mouseClick(widget_of(control(handle, 40, 5))->findChild<QPushButton*>(), Qt::LeftButton);
  // The second parameter carries 103 from the template's "opens", and the first names the button.
  // The order matters as well: the command has to be the first entry since the list was emptied.
  ASSERT_TRUE(was_seen(toolkit_message::opened, make_parameter(5, 0), make_parameter(0, 103)));
  EXPECT_EQ(seen.front().message, toolkit_message::command);
  // The opened panel has the number of its template as its id. Only the return code in the low
  // word is looked at, since the high word holds state bits.
  EXPECT_EQ(PyxSendMessage(handle, 103, 0, toolkit_message::query_state, 0, 254, 1) & 0xFFFF, 0u);
}

// Follows records through a container: who owns the texts, pictures and copies, and when ids stop
// being valid. Container 2 is the one mostly used; container 1 receives a record made from a lent
// copy.
TEST_F(Toolkit, AContainerTakesRecordTreesLendsCopiesThatOutliveTheRecordAndPlacesThem) {
  const ConnectionHandle handle = connect();
  const std::uint16_t template_id[17] = {104};
  ASSERT_EQ(PyxGetPanel(handle, 40, template_id, 0, 0, 0, 0), 0);
  ASSERT_EQ(PyxDisplayPanel(handle, 40, 0, nullptr), 0);
  const auto send = [&](ControlId id, MessageNumber message, MessageParameter first,
                        MessageParameter second) {
    return PyxSendMessage(handle, 40, id, message, first, second, 1);
  };
  // The message takes the address of a far pointer to the root, not the root itself. The local
  // pointer lives until send returns, which is as long as it is needed.
  const auto insert = [&](ControlId id, ContainerRecord* root) {
    Far<ContainerRecord> given(root);
    return send(id, toolkit_message::insert_entries, 0, Far<Far<ContainerRecord>>(&given).value());
  };
  // Fills a record of the caller's with the values of a stored one. The lending mode further down
  // hands out a copy of the toolkit's instead.
  const auto read = [&](ControlId id, std::uint16_t record, ContainerRecord& into) {
    return send(id, toolkit_message::record_copy, make_parameter(record, record_mode::read),
                Far<ContainerRecord>(&into).value());
  };
  auto* view = widget_of(control(handle, 40, 2))->findChild<QListWidget*>();

  // A root, its child and the root's sibling: three records, their texts and picture copied.
  const BitmapHeader header{sizeof(BitmapHeader), 16, 16, 1, 24};
  PictureEntry picture{GpiCreateBitmap(0, &header, 0, nullptr, nullptr), 7, 1, 0};
  ContainerRecord tree[3] = {};
  std::string texts[3] = {"Tank", "Valve", "Motor"};
  // Gives the ids 501 to 503 and the text numbers 20 to 22. The texts are set from strings that
  // the test changes later.
  for (std::uint16_t index = 0; index < 3; ++index) {
    tree[index].id = static_cast<std::uint16_t>(501 + index);
    tree[index].text = texts[index].c_str();
    tree[index].text_number = static_cast<std::uint16_t>(20 + index);
  }
  tree[0].pictures = &picture;
  tree[0].picture_count = 1;
  tree[0].first_child = &tree[1];
  tree[0].next_sibling = &tree[2];
  ASSERT_EQ(insert(2, tree), 0u);
  // Changed after the insertion: the record still has to read "Tank", which shows that the
  // container copied the text and does not point into the caller's string.
  texts[0] = "changed";
  ASSERT_EQ(view->count(), 3);
  ContainerRecord record{};
  ASSERT_EQ(read(2, 501, record), 0u);
  EXPECT_STREQ(record.text.get(), "Tank");
  EXPECT_EQ(record.text_number, 20);
  EXPECT_EQ(record.source, 2);
  ASSERT_EQ(record.picture_count, 1);
  EXPECT_EQ(record.pictures.get()->handle, picture.handle);
  EXPECT_FALSE(view->item(0)->icon().isNull());
  char text[256];
  ASSERT_EQ(send(2, toolkit_message::query_text, 502, Far<char>(text).value()), 0u);
  EXPECT_STREQ(text, "Valve");

  // A lent copy stays when its record goes, until it is given back.
  Far<ContainerRecord> lent;
  // Lending writes the address of a copy into lent. The program may read and change that copy
  // until it gives it back with the release mode.
  ASSERT_EQ(send(2, toolkit_message::record_copy, make_parameter(503, record_mode::lend),
                 Far<Far<ContainerRecord>>(&lent).value()),
            0u);
  ContainerRecord circle{};
  circle.id = 600;
  circle.text = "round";
  // A sibling chain that returns to its own start has no end to find. The whole tree is refused
  // and the count stays at three, so the record is not added halfway.
  circle.next_sibling = &circle;
  EXPECT_EQ(insert(2, &circle), toolkit_code::no_end_of_records) << "a tree that leads back into itself";
  EXPECT_EQ(view->count(), 3);
  ContainerRecord removal{};
  // As in the other tables, an id with nothing else in the record means removal. A second removal
  // of the same id then fails.
  removal.id = 503;
  ASSERT_EQ(insert(2, &removal), 0u);
  EXPECT_EQ(read(2, 503, record), toolkit_code::no_such_item);
  EXPECT_EQ(insert(2, &removal), toolkit_code::no_such_item);
  EXPECT_STREQ(lent.get()->text.get(), "Motor");
  // The copy is the program's to change, so its id becomes 104 and it can be inserted like any
  // record. Its text is still "Motor" although record 503 itself is gone.
  lent.get()->id = 104;
  ASSERT_EQ(insert(1, lent.get()), 0u) << "the copy goes into the other container under a new id";
  // The copy is given back under 503, the id it was lent by, and not under the 104 written into
  // it. It can be given back once; the second try finds nothing.
  EXPECT_EQ(send(2, toolkit_message::record_copy, make_parameter(503, record_mode::release), 0), 0u);
  EXPECT_EQ(send(2, toolkit_message::record_copy, make_parameter(503, record_mode::release), 0),
            toolkit_code::no_such_item);
  // Read after the copy was given back, so container 1 must hold a text of its own.
  ASSERT_EQ(read(1, 104, record), 0u);
  EXPECT_STREQ(record.text.get(), "Motor");

  // Placed by a point of the panel window; the panel's view is not moved.
  I32 offsets[2] = {5, 5};
  ASSERT_EQ(PyxSendMessage(handle, 40, 0, toolkit_message::view_offsets, Far<I32>(offsets).value(),
                           view_offsets_of_panel, 1),
            0u);
  // The offsets were set to 5 beforehand, so a reply that wrote nothing would be noticed.
  EXPECT_EQ(offsets[0], 0);
  // The point belongs to record 502 and is given in the panel's coordinates, counted from the
  // lower left. The empty entry ends the table.
  const PlaceEntry place[2] = {{260, 150, 502}, {}};
  ASSERT_EQ(
      send(2, toolkit_message::place_items, make_parameter(502, 0), Far<const PlaceEntry>(place).value()),
      0u);
  // The container's corner is at 210, 10, so 260, 150 lies 50 to the right of it and 140 above it.
  // Qt counts down from the top: in a height of 180 the last row is 179, and 179 - 140 gives 39.
  // Item 1 is Valve, record 502.
  const QRect shown = view->visualItemRect(view->item(1));
  EXPECT_EQ(shown.topLeft(), QPoint(50, 179 - 140)) << "the view is not scrolled";

  // Opening a record tells it with the item structure.
  seen.clear();
  Q_EMIT view->itemActivated(view->item(1));
  // The address of the structure cannot be known beforehand, so the recorded one is used for
  // comparison. The check is therefore about message and container; which record was opened is
  // proved by opened_record.
  EXPECT_TRUE(was_seen(toolkit_message::item_opened, make_parameter(2, 0), opened_items));
  EXPECT_EQ(opened_record, 502);
  EXPECT_EQ(high_word(send(2, toolkit_message::notification_styles, 0, 0)) & notification_style::items,
            notification_style::items);
}

// Checks one set of records in two views. The tree shows the hierarchy with stored texts, the
// details show flat rows with columns, and changes made by messages must appear in them.
TEST_F(Toolkit, AContainerShowsItsRecordsAsATreeOrAsRowsOfTheirDetailsByStoredTexts) {
  const ConnectionHandle handle = connect();
  show(handle, 41, 105);
  const auto send = [&](MessageNumber message, MessageParameter first, MessageParameter second) {
    return PyxSendMessage(handle, 41, 1, message, first, second, 1);
  };
  // Both views exist side by side in a stack and stay filled; switching just changes which one is
  // in front. They are told apart by their object names.
  auto* stack = widget_of(control(handle, 41, 1))->findChild<QStackedWidget*>();
  auto* tree = stack->findChild<QTreeWidget*>("tree");
  auto* details = stack->findChild<QTreeWidget*>("details");
  ASSERT_TRUE(tree && details);
  EXPECT_EQ(stack->currentWidget(), tree) << "the template's view";

  // The same text gives the same token; the store keeps its own copy.
  U16 tank_name = 0;
  U16 again = 0;
  // Starts with 7 to show that a refused call leaves the caller's token untouched.
  U16 none = 7;
  std::string name = "Tank A";
  EXPECT_EQ(PyxStoreText(nullptr, &none), toolkit_code::not_allowed);
  EXPECT_EQ(none, 7);
  ASSERT_EQ(PyxStoreText(name.c_str(), &tank_name), 0);
  // The string is changed after storing, yet the next call with "Tank A" must still return the
  // same token, which needs a copy in the store.
  name = "changed";
  ASSERT_EQ(PyxStoreText("Tank A", &again), 0);
  EXPECT_NE(tank_name, 0);
  EXPECT_EQ(again, tank_name);
  U16 tank_details[2] = {};
  ASSERT_EQ(PyxStoreText("Hall 2", &tank_details[0]), 0);
  ASSERT_EQ(PyxStoreText("3", &tank_details[1]), 0);
  EXPECT_NE(tank_details[0], tank_details[1]);

  // A root with a child, expanded, and the root's sibling; the child shows its own text in the tree.
  ContainerRecord records[3] = {};
  const char* texts[3] = {"Tank", "Valve", "Motor"};
  for (std::uint16_t index = 0; index < 3; ++index) {
    records[index].id = static_cast<std::uint16_t>(701 + index);
    records[index].text = texts[index];
  }
  // A token for the tree text replaces the record's own text in the tree: this record shows as
  // "Tank A". The other two keep 0 and show their text.
  records[0].tree_text = tank_name;
  records[0].style = container_record_style::expanded;
  records[0].details = tank_details;
  records[0].detail_count = 2;
  records[0].first_child = &records[1];
  records[0].next_sibling = &records[2];
  Far<ContainerRecord> root(records);
  ASSERT_EQ(send(toolkit_message::insert_entries, 0, Far<Far<ContainerRecord>>(&root).value()), 0u);
  // The caller's array is overwritten after the insertion. If the container pointed into it, the
  // details column would lose "Hall 2" and the copy read below would have a 0.
  tank_details[0] = 0;
  // Tank and Motor stand at the top; Valve is counted below Tank and not here.
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Tank A");
  ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Valve");
  EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
  EXPECT_EQ(tree->topLevelItem(1)->text(0), "Motor");
  save_picture(handle, 41, "container_tree.png");
  ContainerRecord copy{};
  ASSERT_EQ(send(toolkit_message::record_copy, make_parameter(701, record_mode::read),
                 Far<ContainerRecord>(&copy).value()),
            0u);
  ASSERT_EQ(copy.detail_count, 2);
  EXPECT_NE(copy.details.get()[0], 0) << "the container keeps its own copy of the tokens";

  // The word is the view: the rows show each record's text and details under the template's titles.
  EXPECT_EQ(high_word(send(toolkit_message::query_word, 0, 0)), container_view::tree);
  // The word sent selects the view, and 9 further down is no view and is refused.
  ASSERT_EQ(send(toolkit_message::set_word, 0, container_view::details), 0u);
  EXPECT_EQ(stack->currentWidget(), details);
  EXPECT_EQ(high_word(send(toolkit_message::query_word, 0, 0)), container_view::details);
  EXPECT_EQ(send(toolkit_message::set_word, 0, 9), toolkit_code::not_allowed);
  // The rows ignore the hierarchy, so the child counts as well: three rows where the tree has two
  // at the top.
  ASSERT_EQ(details->topLevelItemCount(), 3);
  EXPECT_EQ(details->headerItem()->text(1), "Hall");
  const QTreeWidgetItem* row = details->topLevelItem(0);
  // The first column is the record's own text, "Tank", and not the "Tank A" of the tree. The
  // details follow from column 1, so the first token, "Hall 2", stands under Hall and the second,
  // "3", under Count.
  EXPECT_EQ(row->text(0), "Tank");
  EXPECT_EQ(row->text(1), "Hall 2");
  EXPECT_EQ(row->text(2), "3");
  EXPECT_EQ(details->topLevelItem(1)->text(1), "") << "a record without details";
  save_picture(handle, 41, "container_details.png");

  // A record changed keeps its place in the tree.
  ASSERT_EQ(send(toolkit_message::set_text, 702, Far<const char>("Valve 2").value()), 0u);
  EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Valve 2");

  // The child's parent goes: the child stands at the top of the tree; opening a row tells it.
  ContainerRecord removal{};
  removal.id = 701;
  Far<ContainerRecord> gone(&removal);
  ASSERT_EQ(send(toolkit_message::insert_entries, 0, Far<Far<ContainerRecord>>(&gone).value()), 0u);
  // There are still two at the top: Tank went and its child moved up into its place, before Motor.
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Valve 2");
  seen.clear();
  // With Tank gone the rows are Valve 2 and Motor, so row 1 is record 703.
  Q_EMIT details->itemActivated(details->topLevelItem(1), 0);
  EXPECT_TRUE(was_seen(toolkit_message::item_opened, make_parameter(1, 0), opened_items));
  EXPECT_EQ(opened_record, 703);
}

// Covers the values shared by control classes, such as numbers, word, second text and place, whose
// meaning depends on the class. Panel 40 has the entry field and list, panel 41 one control of
// each further class.
TEST_F(Toolkit, ControlsKeepTheirOtherValuesAndShowThemWhereTheyCan) {
  const ConnectionHandle handle = connect();
  show(handle, 40, 100);
  show(handle, 41, 102);
  const auto send = [&](PanelId panel, ControlId id, MessageNumber message, MessageParameter second) {
    return PyxSendMessage(handle, panel, id, message, 0, second, 1);
  };
  // Collects the three numbers as a tuple of plain values, so that one comparison covers them all.
  const auto numbers_of = [&](PanelId panel, ControlId id) {
    ControlNumbers numbers{};
    EXPECT_EQ(send(panel, id, toolkit_message::query_numbers, Far<ControlNumbers>(&numbers).value()), 0u);
    return std::tuple{numbers.first.get(), numbers.second.get(), numbers.word.get()};
  };

  // A spin group takes its range and step and its word is its value; an entry field its most characters.
  ControlNumbers range{1, 10, 2};
  ASSERT_EQ(send(41, 6, toolkit_message::set_numbers, Far<ControlNumbers>(&range).value()), 0u);
  EXPECT_EQ(numbers_of(41, 6), std::tuple(1u, 10u, std::uint16_t{2}));
  // The range just set ends at 10, so 12 is refused rather than cut to fit.
  EXPECT_EQ(send(41, 6, toolkit_message::set_word, 12), toolkit_code::not_allowed) << "outside the range";
  ASSERT_EQ(send(41, 6, toolkit_message::set_word, 7), 0u);
  EXPECT_EQ(high_word(send(41, 6, toolkit_message::query_word, 0)), 7);
  // The lowest value lies above the highest, 9 against 3. Such a range is refused as a whole.
  ControlNumbers upside_down{9, 3, 0};
  EXPECT_EQ(send(41, 6, toolkit_message::set_numbers, Far<ControlNumbers>(&upside_down).value()),
            toolkit_code::not_allowed);
  // For an entry field the first number is the most characters it takes, so nine digits are cut to
  // the first five.
  ControlNumbers most{5, 0, 0};
  ASSERT_EQ(send(40, 1, toolkit_message::set_numbers, Far<ControlNumbers>(&most).value()), 0u);
  ASSERT_EQ(send(40, 1, toolkit_message::set_text, Far<const char>("123456789").value()), 0u);
  char text[second_text_room];
  ASSERT_EQ(send(40, 1, toolkit_message::query_text, Far<char>(text).value()), 0u);
  EXPECT_STREQ(text, "12345");
  ControlNumbers no_limit{0, 0, 0};
  ASSERT_EQ(send(40, 1, toolkit_message::set_numbers, Far<ControlNumbers>(&no_limit).value()), 0u);
  // The text is set again because the earlier cut already dropped its end; taking the limit away
  // does not bring it back.
  ASSERT_EQ(send(40, 1, toolkit_message::set_text, Far<const char>("123456789").value()), 0u);
  ASSERT_EQ(send(40, 1, toolkit_message::query_text, Far<char>(text).value()), 0u);
  EXPECT_STREQ(text, "123456789") << "0 takes the limit away";
  // 70000 does not fit into 16 bits, so this also shows that the first number is kept at a greater
  // width than the word.
  ControlNumbers kept{70000, 3, 9};
  ASSERT_EQ(send(41, 8, toolkit_message::set_numbers, Far<ControlNumbers>(&kept).value()), 0u);
  EXPECT_EQ(numbers_of(41, 8), std::tuple(70000u, 3u, std::uint16_t{9})) << "an icon keeps them";

  // The second text is the control's help where the pointer rests; a place moves the control.
  const std::string help(second_text_room + 10, 'h');
  // The text is ten characters longer than the room. One place is taken by the closing zero, so
  // what is kept, and shown as tool tip, is second_text_room - 1 characters.
  ASSERT_EQ(send(40, 3, toolkit_message::set_second_text, Far<const char>(help.c_str()).value()), 0u);
  ASSERT_EQ(send(40, 3, toolkit_message::query_second_text, Far<char>(text).value()), 0u);
  EXPECT_EQ(std::strlen(text), second_text_room - 1);
  EXPECT_EQ(widget_of(control(handle, 40, 3))->findChild<QListWidget*>()->toolTip().size(),
            static_cast<qsizetype>(second_text_room - 1));
  ControlPlace place{20, 30, 150, 100, 9};
  ASSERT_EQ(send(40, 3, toolkit_message::set_place, Far<ControlPlace>(&place).value()), 0u);
  ControlPlace read{};
  ASSERT_EQ(send(40, 3, toolkit_message::query_place, Far<ControlPlace>(&read).value()), 0u);
  EXPECT_EQ(std::tuple(read.x.get(), read.y.get(), read.width.get(), read.height.get(), read.word.get()),
            std::tuple(20, 30, 150, 100, std::uint16_t{9}));
  // A place without height is refused.
  ControlPlace flat{0, 0, 10, 0, 0};
  EXPECT_EQ(send(40, 3, toolkit_message::set_place, Far<ControlPlace>(&flat).value()),
            toolkit_code::not_allowed);
  // Control id 0 addresses the panel, which takes no numbers.
  EXPECT_EQ(send(40, 0, toolkit_message::set_numbers, Far<ControlNumbers>(&range).value()),
            toolkit_code::not_allowed)
      << "a panel has none of these values";

  // The word of a list is the entry with the cursor; a reset empties what the user fills in.
  auto* list = widget_of(control(handle, 40, 3))->findChild<QListWidget*>();
  // The word is an entry's id, not its row: 2 is Nuts, the second entry. The list has no entry 9,
  // which gives the error for a missing item.
  ASSERT_EQ(send(40, 3, toolkit_message::set_word, 2), 0u);
  EXPECT_EQ(list->currentItem()->text(), "Nuts");
  EXPECT_EQ(send(40, 3, toolkit_message::set_word, 9), toolkit_code::no_such_item);
  list->item(0)->setSelected(true);
  // What a reset does depends on the class: the list loses its selection, the check box its mark,
  // and a static text, which the user cannot fill in, refuses it.
  ASSERT_EQ(send(40, 3, toolkit_message::reset, 0), 0u);
  EXPECT_TRUE(list->selectedItems().isEmpty());
  ASSERT_EQ(send(41, 1, toolkit_message::set_state, make_parameter(state_bit::checked, state_bit::checked)),
            0u);
  ASSERT_EQ(send(41, 1, toolkit_message::reset, 0), 0u);
  EXPECT_EQ(high_word(send(41, 1, toolkit_message::query_state, state_bit::checked)), 0);
  EXPECT_EQ(send(40, 4, toolkit_message::reset, 0), toolkit_code::not_allowed) << "a static text";
}

TEST_F(Toolkit, AChangedFieldSaysSoWhenLeftAndEnterPressesTheDefaultButton) {
  const ConnectionHandle handle = connect();
  show(handle, 40, 100);
  auto* field = widget_of(control(handle, 40, 1))->findChild<QLineEdit*>();
  const WindowHandle list = control(handle, 40, 3);
  EXPECT_EQ(high_word(PyxSendMessage(handle, 40, 1, toolkit_message::notification_styles, 0, 0, 1)) &
                notification_style::changed,
            notification_style::changed);

  // What the program sets is no change of the user's.
  WinSetFocus(desktop_window, control(handle, 40, 1));
  PyxSendMessage(handle, 40, 1, toolkit_message::set_text, 0, Far<const char>("7").value(), 1);
  // Emptied after the text is set and before the focus moves, so the list holds just what leaving
  // the field tells.
  seen.clear();
  WinSetFocus(desktop_window, list);
  EXPECT_TRUE(was_seen(toolkit_message::focus, make_parameter(1, 0), 0));
  EXPECT_FALSE(was_seen(toolkit_message::changed, make_parameter(1, 0), field_left_changed));

  WinSetFocus(desktop_window, control(handle, 40, 1));
  // Typed through the widget, this counts as the user's change, in contrast to the set_text above.
  QTest::keyClicks(field, "12");
  seen.clear();
  WinSetFocus(desktop_window, list);
  EXPECT_TRUE(was_seen(toolkit_message::changed, make_parameter(1, 0), field_left_changed));
  seen.clear();
  // The field is entered and left again without typing. The change was told on the first leaving,
  // so it must not be told a second time.
  WinSetFocus(desktop_window, control(handle, 40, 1));
  WinSetFocus(desktop_window, list);
  EXPECT_FALSE(was_seen(toolkit_message::changed, make_parameter(1, 0), field_left_changed)) << "told once";

  // Enter in the field presses the default button, which says so; the panel takes such a command while
  // it is active and takes input.
  WinSetFocus(desktop_window, control(handle, 40, 1));
  seen.clear();
  QTest::keyClick(field, Qt::Key_Return);
  // The focus is in the field, yet the command names button 2, the template's default. Its second
  // parameter tells Enter from a click, which gives 0.
  EXPECT_TRUE(was_seen(toolkit_message::command, make_parameter(2, 0), command_by_enter));
  EXPECT_EQ(PyxSendMessage(handle, 40, 0, toolkit_message::command_wanted, 0, 0, 1), 0u);
  // Two bits are set in one message by naming both in the mask and both in the values.
  PyxSendMessage(
      handle, 40, 0, toolkit_message::set_state, 0,
      make_parameter(state_bit::input_off | state_bit::waiting, state_bit::input_off | state_bit::waiting),
      1);
  EXPECT_EQ(PyxSendMessage(handle, 40, 0, toolkit_message::command_wanted, 0, 0, 1),
            toolkit_code::not_allowed);
  EXPECT_FALSE(field->isEnabled()) << "the panel takes no input";
  ToolkitRecord record;
  PyxSendMessage(handle, 40, 0, toolkit_message::read_record, Far<ToolkitRecord>(&record).value(),
                 record_by_id, 1);
  // The waiting state shows as the pointer's shape on the panel's own widget.
  EXPECT_EQ(widget_of(record.window)->cursor().shape(), Qt::WaitCursor);
  EXPECT_EQ(high_word(PyxSendMessage(handle, 40, 0, toolkit_message::query_state, 0, 254, 1)),
            state_bit::input_off | state_bit::waiting);
  // Clears both bits together; the field takes input again and the panel's state reads 0.
  PyxSendMessage(handle, 40, 0, toolkit_message::set_state, 0,
                 make_parameter(state_bit::input_off | state_bit::waiting, 0), 1);
  EXPECT_TRUE(field->isEnabled());
  EXPECT_EQ(high_word(PyxSendMessage(handle, 40, 0, toolkit_message::query_state, 0, 254, 1)), 0);
}

// Goes through the addressing of a spin group's fields and their chain of records. Template 106
// gives field 1 as plain text and field 2 as a number from 1 to 31.
TEST_F(Toolkit, ASpinGroupShowsItsFieldsAndTakesMoreFromTheProgram) {
  const ConnectionHandle handle = connect();
  show(handle, 42, 106);
  // The address holds the field in its low word and, for a list field, the entry in its high word:
  // 0x20003 is entry 2 of field 3. An entry of 0 means what the field shows now.
  const auto text_of = [&](MessageParameter address) {
    char text[256] = {};
    const std::uint32_t result =
        PyxSendMessage(handle, 42, 1, toolkit_message::query_text, address, Far<char>(text).value(), 1);
    // A failure becomes part of the string, so texts and return codes can be checked by the same
    // comparison.
    return result == 0 ? std::string(text) : "code " + std::to_string(result);
  };
  EXPECT_EQ(text_of(1), "Day");
  EXPECT_EQ(text_of(2), "5");

  // The chain after its anchor: a list field made from lines, and the number field given new bounds.
  const char* entries = "Early\nLate\r\nNight";
  SpinFieldRecord fields[3] = {};
  // The first record is an anchor: it carries nothing but the link, and the fields begin after it.
  // The last record's empty link ends the chain.
  fields[0].next = &fields[1];
  fields[1].field = 3;
  // Entries count from 1, so value 2 shows "Late".
  fields[1].value = 2;
  // With spin_field_has_list in the word, the step holds the address of the entries, one to a
  // line. Both kinds of line end occur in the text, and neither may remain in an entry.
  fields[1].step = Far<const char>(entries).value();
  fields[1].word = spin_field_has_list;
  fields[1].next = &fields[2];
  // Field 2 exists already, so this record changes it: 1 to 31 with value 5 becomes 1 to 12 with
  // value 3.
  fields[2].field = 2;
  fields[2].lowest = 1;
  fields[2].highest = 12;
  fields[2].value = 3;
  ASSERT_EQ(PyxSendMessage(handle, 42, 1, toolkit_message::insert_entries, 0,
                           Far<SpinFieldRecord>(fields).value(), 1),
            0u);
  EXPECT_EQ(text_of(3), "Late");
  EXPECT_EQ(text_of(0x20003), "Late");
  EXPECT_EQ(text_of(0x30003), "Night");
  // The list has three entries, so a fourth is answered with a code instead of a text.
  EXPECT_EQ(text_of(0x40003), "code 505");
  EXPECT_EQ(text_of(2), "3");
  EXPECT_EQ(PyxSendMessage(handle, 42, 1, toolkit_message::set_text, 2, Far<const char>("13").value(), 1),
            toolkit_code::not_allowed)
      << "outside the new bounds";
  // Changes entry 1, "Early", and leaves the shown entry alone, as field 3 is still at "Late" when
  // it is turned below.
  ASSERT_EQ(
      PyxSendMessage(handle, 42, 1, toolkit_message::set_text, 0x10003, Far<const char>("Dawn").value(), 1),
      0u);
  EXPECT_EQ(text_of(0x10003), "Dawn");
  // The control's data is reached through a window word that holds its far address.
  const ControlData* data =
      Far<ControlData>::from_value(WinQueryWindowULong(control(handle, 42, 1), control_data_word)).get();
  EXPECT_EQ(data->item_count, 6) << "three fields and the list's three entries";

  // Turning the list tells the panel which field turned.
  const QList<QSpinBox*> row = widget_of(control(handle, 42, 1))->findChildren<QSpinBox*>();
  // The number and the list field are spin boxes, the plain text "Day" is not. The list field,
  // added later, is the second one.
  ASSERT_EQ(row.size(), 2);
  seen.clear();
  // One step up leads from entry 2 to entry 3, "Night". The notification names the control and, in
  // its other word, the turned field 3.
  row[1]->stepUp();
  EXPECT_EQ(text_of(3), "Night");
  EXPECT_TRUE(was_seen(toolkit_message::selected, make_parameter(1, 3), 0));
  save_picture(handle, 42, "spin_group.png");

  // A spin group that is one number field takes no fields.
  const std::uint16_t every_class[17] = {102};
  ASSERT_EQ(PyxGetPanel(handle, 43, every_class, 0, 0, 0, 0), 0);
  // Control 6 of template 102 has no "fields", so it is a single number and refuses the chain that
  // the group above accepted.
  EXPECT_EQ(PyxSendMessage(handle, 43, 6, toolkit_message::insert_entries, 0,
                           Far<SpinFieldRecord>(fields).value(), 1),
            toolkit_code::not_allowed);
}

// Checks which font wins: a control follows the panel's font, also when that changes later, until
// it gets one of its own.
TEST_F(Toolkit, ControlsShowTheirTextsInTheFontOfTheirWindowOrOfThePanel) {
  const ConnectionHandle handle = connect();
  show(handle, 40, 100);
  ToolkitRecord record;
  ASSERT_EQ(PyxSendMessage(handle, 40, 0, toolkit_message::read_record, Far<ToolkitRecord>(&record).value(),
                           record_by_id, 1),
            0u);
  // Looks at the widget inside the host, since that is the one that draws the text.
  const auto points_of = [&](ControlId id) {
    return widget_of(control(handle, 40, id))->findChild<QWidget*>()->font().pointSize();
  };
  // The number before the point is the size in points, the rest is the name of the face.
  const char large[] = "20.DejaVu Sans";
  const char small[] = "12.DejaVu Sans";
  const char larger[] = "30.DejaVu Sans";
  // The length counts the closing zero, which sizeof of the array includes.
  ASSERT_TRUE(WinSetPresParam(record.window, presentation::font_name_and_size, sizeof large, large));
  EXPECT_EQ(points_of(1), 20);
  EXPECT_EQ(points_of(2), 20);
  ASSERT_TRUE(WinSetPresParam(control(handle, 40, 3), presentation::font_name_and_size, sizeof small, small));
  // The panel's font changes after control 3 got its own: control 1 has to follow to 30 while
  // control 3 stays at 12.
  ASSERT_TRUE(WinSetPresParam(record.window, presentation::font_name_and_size, sizeof larger, larger));
  EXPECT_EQ(points_of(1), 30);
  EXPECT_EQ(points_of(3), 12) << "a font of its own stays";
}

// Uses template 101, whose one control names a class by "user_class". The same request fails
// before the class is registered and succeeds afterwards with the same panel id.
TEST_F(Toolkit, ATemplateMayNameAClassOfTheProgramsOwnOnceItIsRegistered) {
  const ConnectionHandle handle = connect();
  const std::uint16_t template_id[17] = {101};
  // The failure must leave no half-made panel behind, or the second request for id 33 would be
  // answered with an id in use.
  EXPECT_EQ(PyxGetPanel(handle, 33, template_id, 0, 0, 0, 0), toolkit_code::user_class_unknown);
  EXPECT_EQ(PyxDisplayPanel(handle, 33, 0, nullptr), toolkit_code::unknown_panel) << "nothing is left of it";
  ASSERT_EQ(PyxRegisterUserClass(toolkit_classes, "UTEST", 0, 0, own_control), 0);
  seen.clear();
  ASSERT_EQ(PyxGetPanel(handle, 33, template_id, 0, 0, 0, 0), 0);
  const WindowHandle window = control(handle, 33, 9);
  EXPECT_TRUE(was_seen(window_message::create, window, 0));
  Rectangle place;
  ASSERT_TRUE(WinQueryWindowPos(window, &place));
  EXPECT_EQ(place.left, 10);
  // Counted from the bottom: y 10 plus the height of 40.
  EXPECT_EQ(place.top, 50);
}

// What the user saw of the message, and what the object window got while it was up.
std::string message_shown;
// A 0 in this list stands for a message that came while the box was up; other values are the
// numbers of messages that came at another time.
std::vector<MessageNumber> object_got;
// Needs both: a text read from a box and a modal widget that is there now. It is false again once
// the box has closed.
bool message_up() { return !message_shown.empty() && QApplication::activeModalWidget() != nullptr; }

// Reads the message that is up and presses its second button, as a user would.
MessageResult user(WindowHandle window, MessageNumber message, MessageParameter first,
                   MessageParameter second) {
  if (message != window_message::first_of_user) return WinDefWindowProc(window, message, first, second);
  // This procedure runs from inside PyxShowMessage, whose loop delivers posted messages while it
  // waits. The box is found as the active modal widget.
  QWidget* shown = QApplication::activeModalWidget();
  if (!shown) return 0;
  message_shown = shown->findChild<QLabel*>("message")->text().toStdString();
  const QList<QPushButton*> buttons = shown->findChildren<QPushButton*>();
  // The second button of message 133 is Cancel, whose answer word is 7. The press is what lets the
  // waiting call return.
  QTest::mouseClick(buttons.at(1), Qt::LeftButton);
  return 0;
}

MessageResult object(WindowHandle window, MessageNumber message, MessageParameter first,
                     MessageParameter second) {
  if (message == window_message::first_of_user || message == window_message::destroy) {
    // Records 0 in place of the message when the box is up, so a delivery at the wrong time would
    // fail the comparison in the test.
    object_got.push_back(message_up() ? 0 : message);
  }
  return WinDefWindowProc(window, message, first, second);
}

// Checks which windows get messages while a message box waits. A window on the desktop has to be
// served, or nobody could press the button, whereas an object window gets its messages after the
// box has closed.
TEST_F(Toolkit, AMessageWaitsForTheButtonPressedWhileObjectWindowsWait) {
  const ConnectionHandle handle = connect();
  ASSERT_TRUE(WinRegisterClass(1, "User", user, 0, 0));
  ASSERT_TRUE(WinRegisterClass(1, "Object", object, 0, 0));
  const WindowHandle person =
      WinCreateWindow(desktop_window, "User", "", 0, 0, 0, 1, 1, 0, 0, 1, nullptr, nullptr);
  const WindowHandle waiter =
      WinCreateWindow(object_window_root, "Object", "", 0, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr);
  // Posted before the one for the desktop window, so in plain queue order it would arrive first.
  // That it is missing until run_posted shows that it was held back and not lost.
  WinPostMsg(waiter, window_message::first_of_user, 0, 0);
  WinPostMsg(person, window_message::first_of_user, 0, 0);
  // An insert is either a number, when its text is null, or a text. The first replaces %1 and the
  // second %2.
  const MessageInsert inserts[] = {{nullptr, 4711}, {"Smith", 0}};
  // 99 is the answer of no button, so the check also shows that the call writes the answer.
  std::uint16_t answer = 99;
  ASSERT_EQ(PyxShowMessage(handle, 133, 0, 32, 0, inserts, 2, nullptr, nullptr, 0, &answer), 0);
  EXPECT_EQ(answer, 7) << "the answer word of the second button";
  EXPECT_EQ(message_shown, "Order 4711 for Smith is late.");
  EXPECT_TRUE(object_got.empty()) << "the object window waited";
  run_posted();
  EXPECT_EQ(object_got, std::vector{window_message::first_of_user});

  // A stop never waits for the user: the end of an object window ends the message with 0.
  WinPostMsg(waiter, window_message::destroy, 0, 0);
  ASSERT_EQ(PyxShowMessage(handle, 133, 0, 32, 0, inserts, 2, nullptr, nullptr, 0, &answer), 0);
  // Nobody pressed a button this time: no message was posted to the desktop window. The 0 differs
  // from the answers 1 and 7 of the two buttons.
  EXPECT_EQ(answer, 0);
  run_posted();
  EXPECT_EQ(object_got.back(), window_message::destroy) << "and the end then reaches the window";

  EXPECT_EQ(PyxShowMessage(handle, 134, 0, 32, 0, inserts, 2, nullptr, nullptr, 0, &answer),
            toolkit_code::no_message);
  // The array has two inserts, so the count has to be refused before the inserts are read.
  EXPECT_EQ(
      PyxShowMessage(handle, 133, 0, 32, 0, inserts, most_message_inserts + 1, nullptr, nullptr, 0, &answer),
      toolkit_code::too_many_inserts);
  EXPECT_EQ(PyxShowMessage(handle, 133, 0, 31, 0, inserts, 2, nullptr, nullptr, 0, &answer),
            toolkit_code::no_template);
}

// Panels are open when the connection closes, and they have to be told their end like panels
// closed by the user. They need not have been shown for that.
TEST_F(Toolkit, ClosingAConnectionEndsItsPanelsAndItsHandle) {
  const ConnectionHandle handle = connect();
  const std::uint16_t template_id[17] = {100};
  ASSERT_EQ(PyxGetPanel(handle, 33, template_id, 0, 0, 0, 0), 0);
  ASSERT_EQ(PyxGetPanel(handle, 34, template_id, 0, 0, 0, 0), 0);
  // Four bytes hold three characters and the closing zero, so "Orders" becomes "Ord". Cutting is
  // no error: the call still returns 0.
  char text[4];
  ASSERT_EQ(PyxQueryText(handle, 1, 0, 0, 0, 0, 0, 0, 0, text, sizeof text), 0);
  EXPECT_STREQ(text, "Ord") << "cut to the buffer";
  EXPECT_EQ(PyxQueryText(handle, 2, 0, 0, 0, 0, 0, 0, 0, text, sizeof text), toolkit_code::no_text);
  seen.clear();
  ASSERT_EQ(PyxCloseConnection(handle), 0);
  // Counts the ends and leaves out any questions, whose first parameter is 0. Two panels were
  // made, so two ends are expected.
  EXPECT_EQ(std::ranges::count_if(seen,
                                  [](const Seen& one) {
                                    return one.message == toolkit_message::close_panel && one.first != 0;
                                  }),
            2);
  EXPECT_EQ(PyxCloseConnection(handle), toolkit_code::unknown_connection);
  EXPECT_EQ(PyxGetPanel(handle, 35, template_id, 0, 0, 0, 0), toolkit_code::unknown_connection);
}

// Follows pictures through three ways of loading: by number over a connection, by path, and from
// the panel file loaded as a module. A picture loaded over one connection is then used in a panel
// of another.
TEST_F(Toolkit, PicturesOfPanelFilesServeTheConnectionsAndAModuleOfResourcesAlone) {
  // Width and height differ, so a mix-up of the two would show in the header that is read back.
  QImage red(8, 4, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString((node_.data() / "alert.png").string())));
  // Picture 202 is limited to one kind. Picture 9 names a file that does not exist, which fails
  // when it is loaded and not when the connection is opened.
  test::write_file(
      node_.data() / "pictures.pan",
      R"({"pictures": [{"id": 202, "file": "ALERT.PNG", "kind": 3}, {"id": 9, "file": "NONE.PNG"}]})");
  const FileSetRecord set = files("PICTURES");
  ConnectionHandle handle = 0;
  ASSERT_EQ(PyxOpenConnection(&handle, "TEST", &set, 1, nullptr, 0, 0, 0), 0);
  U32 picture = 0;
  ASSERT_EQ(PyxLoadPicture(handle, 202, nullptr, picture_kind::icon, 0, 0, &picture), 0);
  BitmapHeader header{};
  ASSERT_TRUE(GpiQueryBitmapParameters(picture, &header));
  EXPECT_EQ(header.width, 8);
  EXPECT_EQ(header.height, 4);
  // The number exists but was declared for another kind, which gives another code than 77, a
  // number the file does not have.
  EXPECT_EQ(PyxLoadPicture(handle, 202, nullptr, picture_kind::graphics, 0, 0, &picture),
            toolkit_code::no_picture_of_kind);
  EXPECT_EQ(PyxLoadPicture(handle, 77, nullptr, picture_kind::image, 0, 0, &picture),
            toolkit_code::no_such_item);
  EXPECT_EQ(PyxLoadPicture(handle, 9, nullptr, picture_kind::image, 0, 0, &picture),
            toolkit_code::unreadable_file);
  // With a path the number is 0 and no declared kind applies: the image refused as graphics a
  // moment ago now loads as graphics.
  const PictureName by_path{"ALERT", "PNG", "C:\\"};
  ASSERT_EQ(PyxLoadPicture(handle, 0, &by_path, picture_kind::graphics, 0, 0, &picture), 0);

  // Given to an icon, the picture shows in place of its text.
  const ConnectionHandle panels = connect();
  const std::uint16_t template_id[17] = {102};
  ASSERT_EQ(PyxGetPanel(panels, 40, template_id, 0, 0, 0, 0), 0);
  ASSERT_EQ(PyxSendMessage(panels, 40, 8, toolkit_message::set_picture, 0, picture, 1), 0u);
  auto* icon = widget_of(control(panels, 40, 8))->findChild<QLabel*>();
  ASSERT_FALSE(icon->pixmap().isNull());
  // The middle is looked at because the size shown may differ from the 8 by 4 of the file; a
  // one-coloured picture is red there at any scale.
  EXPECT_EQ(icon->pixmap().toImage().pixelColor(icon->pixmap().width() / 2, icon->pixmap().height() / 2),
            QColor(Qt::red));

  // The panel file as a module: its pictures load as bitmaps, and it has no entries.
  ModuleHandle module = 0;
  ASSERT_EQ(DosLoadModule(nullptr, 0, "C:\\PICTURES.PAN", &module), 0);
  void* entry = nullptr;
  EXPECT_NE(DosGetProcAddr(module, "INITUDEF", &entry), 0);
  // Asked for at 32 by 32, the picture of width 8 comes back with width 32, so it is stretched to
  // the size wanted.
  const BitmapHandle bitmap = GpiLoadBitmap(0, module, 202, 32, 32);
  ASSERT_NE(bitmap, 0u);
  ASSERT_TRUE(GpiQueryBitmapParameters(bitmap, &header));
  EXPECT_EQ(header.width, 32);
  // A number the file does not hold gives the null handle rather than an error code.
  EXPECT_EQ(GpiLoadBitmap(0, module, 203, 32, 32), 0u);
  ModuleHandle code = 0;
  EXPECT_NE(DosLoadModule(nullptr, 0, "C:\\ALERT.PNG", &code), 0) << "an image is no panel file";
}

// Each broken text has to fail the open and leave a line on standard error with the file's path,
// the line number and, after it, the reason.
TEST_F(Toolkit, ABrokenPanelFileFailsTheOpenAndSaysWhereAndWhy) {
  // The text of a panel file and the part of the message it must bring about.
  struct Case {
    std::string_view text;
    std::string_view said;
  };
  // Lines count from 1, and the line breaks in the texts put the faulty object on the line that is
  // expected. For the syntax error just the place is compared; the others also compare the
  // beginning of the reason.
  const Case cases[] = {
      {"{\n  \"texts\": [\n    {\"id\": 1 \"text\": \"x\"}\n  ]\n}\n", "C:\\TESTPAN.PAN:3: "},
      {"{\"panels\": [\n{\"id\": 5, \"controls\": [\n{\"id\": 1, \"class\": \"DIAL\"}]}]}",
       "C:\\TESTPAN.PAN:3: panel 5: control 1 names no class"},
      {"{\"panels\": [\n{\"id\": 5},\n{\"id\": 5}]}", "C:\\TESTPAN.PAN:3: panels: panel 5 stands twice"},
      {"{\"panels\": [{\"id\": 5, \"controls\": [\n{\"id\": 2, \"class\": \"BUTTON\", \"user_class\": "
       "\"U\"}]}]}",
       "C:\\TESTPAN.PAN:2: panel 5: control 2 names a class and a user class"},
      {"{\"pictures\": [\n{\"id\": 4, \"file\": \"..\\\\SECRET.PNG\"}]}",
       "C:\\TESTPAN.PAN:2: pictures: picture 4 names no file of its own directory"},
      {"{\"panels\": [{\"id\": 5, \"controls\": [\n{\"id\": 1, \"class\": \"CONTAINER\", \"view\": "
       "\"round\"}]}]}",
       "C:\\TESTPAN.PAN:2: panel 5: control 1: a view is"},
      {"{\"panels\": [{\"id\": 5, \"controls\": [\n{\"id\": 1, \"class\": \"SPINGROUP\", \"fields\": "
       "[{\"id\": 1, "
       "\"entries\": []}]}]}]}",
       "C:\\TESTPAN.PAN:2: panel 5: control 1: a field of a spin group"},
      {"{\"panels\": [{\"id\": 5, \"controls\": [{\"id\": 2, \"class\": \"STATIC\"},\n{\"id\": 1, \"class\": "
       "\"COMBOBOX\", \"base\": 0}, {\"id\": 3, \"class\": \"COMBOBOX\", \"base\": 1}]}]}",
       "C:\\TESTPAN.PAN:2: panel 5: control 3: the parts of a combination"},
  };
  for (const Case& broken : cases) {
    // Overwrites the good file that SetUp wrote. No connection was opened before, so each round
    // reads its own text.
    test::write_file(node_.data() / "testpan.pan", broken.text);
    const FileSetRecord set = files("TESTPAN");
    ConnectionHandle handle = 0;
    // Capturing starts right before the open and ends in the check, so a round sees its own
    // message and none from earlier ones.
    testing::internal::CaptureStderr();
    EXPECT_EQ(PyxOpenConnection(&handle, "TEST", &set, 1, nullptr, 0, 0, 0), toolkit_code::unreadable_file);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr(broken.said));
  }
  // A file that is not there fails with the same code as one that cannot be understood.
  const FileSetRecord missing = files("NOFILE");
  ConnectionHandle handle = 0;
  EXPECT_EQ(PyxOpenConnection(&handle, "TEST", &missing, 1, nullptr, 0, 0, 0), toolkit_code::unreadable_file);
}

}  // namespace
}  // namespace qel
