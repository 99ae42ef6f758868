// The class extensions on a panel of every class, on the offscreen platform.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QLineEdit>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/processes/modules.h"
#include "platform/window_system/widgets.h"
#include "qel/class_extensions.h"
#include "qel/notebook.h"
#include "qel/toolkit.h"
#include "tests/bare_node/bare_node.h"

namespace qel {
namespace {

// One panel file for all the tests. Ids are unique over both templates, prompt labels, menu items
// and page controls, so the tests can look a control up by id alone. The expected values below
// depend on this text: entry counts, the two "base" numbers and the order of entries are all
// checked.
constexpr std::string_view panels = R"({
  "panels": [
    {"id": 100, "title": "Every class", "width": 420, "height": 320,
     "menu": [{"id": 10, "text": "~File", "items": [{"id": 11, "text": "~Open"}]}, {"id": 12, "text": "~Help"}],
     "controls": [
       {"id": 1, "class": "ENTRYFIELD", "x": 10, "y": 250, "width": 120, "height": 24,
        "prompts": [{"id": 20, "x": 10, "y": 276, "width": 120, "height": 20, "text": "~Count"}]},
       {"id": 2, "class": "STATIC", "x": 140, "y": 250, "width": 80, "height": 24, "text": "Pieces"},
       {"id": 3, "class": "BUTTON", "x": 230, "y": 250, "width": 80, "height": 24, "text": "~Send"},
       {"id": 4, "class": "CHKB", "x": 320, "y": 250, "width": 90, "height": 24, "text": "~Urgent"},
       {"id": 5, "class": "LISTBOX", "x": 10, "y": 150, "width": 120, "height": 90, "entries": ["Bolts", "Nuts"]},
       {"id": 6, "class": "GROUP", "x": 140, "y": 150, "width": 120, "height": 90, "text": "Shift",
        "entries": ["~Early", "~Late"]},
       {"id": 7, "class": "OUTPUTF", "x": 270, "y": 210, "width": 140, "height": 24, "entries": ["one"]},
       {"id": 8, "class": "MLE", "x": 270, "y": 150, "width": 140, "height": 50},
       {"id": 9, "class": "ICON", "x": 10, "y": 100, "width": 32, "height": 32},
       {"id": 13, "class": "IMAGE", "x": 50, "y": 100, "width": 32, "height": 32},
       {"id": 14, "class": "GRAPHICS", "x": 90, "y": 100, "width": 32, "height": 32},
       {"id": 15, "class": "FRAMELINE", "x": 10, "y": 90, "width": 400, "height": 2},
       {"id": 16, "class": "COMBOBOX", "x": 140, "y": 100, "width": 120, "height": 24, "style": 4,
        "entries": ["A", "B"], "base": 40},
       {"id": 22, "class": "COMBOBOX", "x": 355, "y": 100, "width": 60, "height": 24, "style": 2,
        "entries": ["North", "South"], "base": 50},
       {"id": 17, "class": "SPINGROUP", "x": 270, "y": 100, "width": 80, "height": 24, "text": "3"},
       {"id": 21, "class": "SPINGROUP", "x": 230, "y": 290, "width": 180, "height": 24,
        "fields": [{"id": 1, "text": "Shift"}, {"id": 2, "entries": ["Early", "Late", "Night"]},
                   {"id": 3, "low": 1, "high": 31}]},
       {"id": 18, "class": "NOTEBOOK", "x": 10, "y": 10, "width": 190, "height": 70, "entries": ["~One", "~Two"],
        "page_panels": [101]},
       {"id": 19, "class": "CONTAINER", "x": 210, "y": 10, "width": 200, "height": 70, "entries": ["Pump", "Valve"]}
     ]},
    {"id": 101, "title": "First page", "width": 100, "height": 40,
     "controls": [{"id": 30, "class": "STATIC", "x": 5, "y": 5, "width": 80, "height": 20, "text": "Inside"}]}
  ]
})";

// The id the opened panel goes by. It is separate from the template's id, 100, which only SetUp
// uses when it opens the panel.
constexpr PanelId panel_id = 40;
// Filled once in SetUpTestSuite. It has to be set before framework_procedure is registered,
// because that procedure calls through it for each message without a check.
WindowProcedure framework_kept = nullptr;
// Grows with each message that gets through to framework_procedure, from any test, so a test must
// clear it just before the step it wants to observe.
std::vector<MessageNumber> reached;

// The framework's own panel procedure, registered before the extensions as the framework does it.
MessageResult framework_procedure(WindowHandle window, MessageNumber message, MessageParameter first,
                                  MessageParameter second) {
  // Logged before the call, so messages sent from inside the kept procedure appear after the one
  // that caused them.
  reached.push_back(message);
  return framework_kept(window, message, first, second);
}

// Two lifetimes meet here. The toolkit and its registered classes live for the whole suite, while
// the node, the connection and the panel are made anew for each test, so texts changed by one test
// don't show up in the next.
class Extensions : public testing::Test {
 protected:
  // As the windowed interface does it, once for the process: the toolkit, the interface's own panel
  // procedure, then the extensions.
  static void SetUpTestSuite() {
    // Must come before anything creates the Qt application, since Qt picks its platform plugin at
    // that moment. The last argument overrides a value already in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_NE(WinInitialize(0), 0u);
    ASSERT_NE(WinCreateMsgQueue(1, 100), 0u);
    // The notebook class comes from its library, loaded by name.
    ModuleHandle notebooks = 0;
    ASSERT_EQ(DosLoadModule(nullptr, 0, "ZUFNBP", &notebooks), 0);
    ASSERT_EQ(PyxStart(nullptr, nullptr, nullptr), 0);
    ToolkitClass panel_class;
    // Reads the class as the toolkit registered it. Its procedure, style and window bytes are all
    // needed to register the same name again.
    ASSERT_EQ(PyxQueryClass(toolkit_classes, "PYXWCPANEL", &panel_class), 0);
    framework_kept = reinterpret_cast<WindowProcedure>(Far<void>::from_value(panel_class.procedure).get());
    // Style and window bytes are handed on unchanged, because the kept procedure goes on serving
    // these windows and relies on the layout it was registered with.
    ASSERT_EQ(PyxRegisterClass(toolkit_classes, "PYXWCPANEL", panel_class.style, panel_class.window_bytes,
                               framework_procedure),
              0);
    // Has to follow the registration above: the extension keeps the procedure it finds, and the
    // last test expects that to be framework_procedure.
    ASSERT_EQ(PYXREGISTERCLASSEXTENSIONS(), 0);
  }
  static void TearDownTestSuite() {
    // Takes down in the reverse order of the setup, the toolkit before the window system it runs
    // on.
    PyxStop(1, 1);
    WinTerminate(1);
  }

  void SetUp() override {
    // The file must exist before the connection is opened; it is then named there as EVERY.PAN in
    // C:\.
    test::write_file(node_.data() / "every.pan", panels);
    FileSetRecord files;
    files.files[0].name = "EVERY";
    files.files[0].extension = "PAN";
    files.files[0].directory = "C:\\";
    ASSERT_EQ(PyxOpenConnection(&connection_, "TEST", &files, 1, nullptr, 0, 0, 0), 0);
    // Only the first element is set, to the template's id; the other sixteen are zero.
    const std::uint16_t template_id[17] = {100};
    ASSERT_EQ(PyxGetPanel(connection_, panel_id, template_id, 0, 0, 0, 0), 0);
  }
  void TearDown() override { PyxCloseConnection(connection_); }

  // Finds a control's window by asking the toolkit for its record. Id 0 stands for the panel
  // itself, and ids from a notebook page's template work as well, such as 30.
  WindowHandle window(ControlId id) const {
    ToolkitRecord record;
    PyxSendMessage(connection_, panel_id, id, toolkit_message::read_record,
                   Far<ToolkitRecord>(&record).value(), record_by_id, 1);
    return record.window;
  }
  // The type code sits in the high word of the reply. Error replies are whole values, so the tests
  // for refusals send the message themselves and compare the full result.
  static std::uint16_t type(WindowHandle window, MessageParameter item) {
    return high_word(WinSendMsg(window, extension_message::query_type, item, 0));
  }
  // Returns the raw reply, 0 for success, so callers can check refusals too. The cast is there
  // because the request has one text pointer for both setting and querying.
  static MessageResult set_text(WindowHandle window, MessageParameter item, const char* text,
                                std::uint16_t number) {
    TextRequest request;
    request.text = const_cast<char*>(text);
    request.number = number;
    return WinSendMsg(window, extension_message::set_text, item, Far<TextRequest>(&request).value());
  }
  // For queries that must succeed. It uses EXPECT because a fatal assertion can't be used in a
  // function that returns a value. The buffer starts zeroed, so it reads as an empty string if
  // nothing is written.
  static std::pair<std::string, std::uint16_t> text(WindowHandle window, MessageParameter item) {
    char buffer[256] = {};
    TextRequest request;
    request.text = buffer;
    EXPECT_EQ(WinSendMsg(window, extension_message::query_text, item, Far<TextRequest>(&request).value()),
              0u);
    return {buffer, request.number};
  }

  test::BareNode node_;
  ConnectionHandle connection_ = 0;
};

TEST_F(Extensions, EveryClassAnswersItsTypeCode) {
  // The low word of an item names a part of the control, 0 being the control itself; the high
  // word, if set, is a one-based entry in that part's list. So 0x20002 on control 21 is entry 2 of
  // field 2, "Late".
  struct Case {
    ControlId control;
    MessageParameter item;
    std::uint16_t type;
  };
  // A combination's parts are numbered from its "base": with base 40, item 42 is the button and 45
  // the list, so 0x2002D (0x2D is 45) is the second entry, "B". Container entries go by 1901 and
  // 1902.
  const Case cases[] = {
      {1, 0, 17},         {1, 5, 37},     {2, 0, 37},        {3, 0, 2},          {4, 0, 1},
      {5, 0, 23},         {5, 1, 37},     {5, 0x10000, 24},  {6, 0, 20},         {6, 1, 31},
      {7, 0, 28},         {7, 1, 37},     {8, 0, 44},        {9, 0, 21},         {13, 0, 48},
      {14, 0, 49},        {15, 0, 37},    {16, 0, 7},        {17, 0, 36},        {18, 0, 12},
      {19, 0, 10},        {19, 1901, 11}, {menu_bar, 0, 40}, {menu_bar, 10, 40}, {menu_bar, 11, 41},
      {menu_bar, 12, 41}, {21, 1, 37},    {21, 2, 35},       {21, 3, 35},        {21, 0x20002, 24},
      {16, 42, 2},        {16, 45, 23},   {16, 0x2002D, 24}, {22, 0, 6},         {22, 51, 17},
      {22, 52, 2},        {22, 55, 23},
  };
  for (const Case& one : cases) {
    EXPECT_EQ(type(window(one.control), one.item), one.type) << one.control << " item " << one.item;
  }
  EXPECT_EQ(type(window(0), 0), 8) << "the panel";
  ToolkitRecord record;
  PyxSendMessage(connection_, panel_id, 0, toolkit_message::read_record, Far<ToolkitRecord>(&record).value(),
                 record_by_id, 1);
  EXPECT_EQ(type(record.window, 0), 8);
  // No menu item has the id 99.
  EXPECT_EQ(WinSendMsg(window(menu_bar), extension_message::query_type, 99, 0), toolkit_code::no_such_item);
  // A notebook's pages are its items, named by their page ids.
  const ControlData* notebook =
      Far<ControlData>::from_value(WinQueryWindowULong(window(18), control_data_word)).get();
  // Fatal on a mismatch, because the next line reads the first item.
  ASSERT_EQ(notebook->item_count, 2);
  EXPECT_EQ(type(window(18), notebook->items.get()[0].id), 13);
  // Two refusals are kept apart: not_allowed where the control or field has no such kind of part
  // at all, no_such_item where it has parts but not this one.
  EXPECT_EQ(WinSendMsg(window(2), extension_message::query_type, 1, 0), toolkit_code::not_allowed);
  // High word 4, low word 2: the fourth entry of field 2, which holds Early, Late and Night.
  EXPECT_EQ(WinSendMsg(window(21), extension_message::query_type, 0x40002, 0), toolkit_code::no_such_item)
      << "the list has three entries";
  EXPECT_EQ(WinSendMsg(window(21), extension_message::query_type, 0x10003, 0), toolkit_code::not_allowed)
      << "a number field has no list";
  EXPECT_EQ(WinSendMsg(window(21), extension_message::query_type, 9, 0), toolkit_code::no_such_item);
  // Compare item 51 of control 22, which does answer: that combination has another style and
  // includes an entry field.
  EXPECT_EQ(WinSendMsg(window(16), extension_message::query_type, 41, 0), toolkit_code::no_such_item)
      << "a drop-down list has no field to type in";
  EXPECT_EQ(WinSendMsg(window(22), extension_message::query_type, 53, 0), toolkit_code::no_such_item);
  // Id 20 is the prompt label of entry field 1, so it exists on the panel but outside the range of
  // this combination.
  EXPECT_EQ(WinSendMsg(window(22), extension_message::query_type, 20, 0), toolkit_code::no_such_item)
      << "a control of the panel that is no part of it";
}

TEST_F(Extensions, ANotebooksPageShowsTheControlsOfItsPanelTemplate) {
  // Control 30 is defined only in template 101, which notebook 18 names for its first page, yet it
  // is found through the same panel id.
  const WindowHandle inside = window(30);
  ASSERT_NE(inside, 0u);
  EXPECT_EQ(text(inside, 0).first, "Inside");
  // Climbs from the control to the page, then the page area, then the book, and finally asks the
  // book for its first page's window to close the circle.
  const WindowHandle page = WinQueryWindow(inside, Relative::parent);
  const WindowHandle page_area = WinQueryWindow(page, Relative::parent);
  EXPECT_EQ(WinQueryWindowUShort(page_area, window_word::identifier), notebook_child::page_area);
  const ControlData* notebook =
      Far<ControlData>::from_value(WinQueryWindowULong(window(18), control_data_word)).get();
  const WindowHandle book = WinQueryWindow(page_area, Relative::parent);
  EXPECT_EQ(WinSendMsg(book, notebook_message::query_page_window, notebook->items.get()[0].id, 0), page);
}

TEST_F(Extensions, TheToolkitsNotebookTakesItsPagesAsEntries) {
  const ControlData* data =
      Far<ControlData>::from_value(WinQueryWindowULong(window(18), control_data_word)).get();
  ASSERT_EQ(data->item_count, 2);
  // Copied out before the insert, which changes the item array that data points to.
  const std::uint16_t first = data->items.get()[0].id;
  const std::uint16_t second = data->items.get()[1].id;
  NotebookEntryRecord entries[4] = {};
  // The page id stays 0 in this record, which makes it a new page; the records that name an
  // existing page act on that page.
  entries[0].style = page_style::major_tab | page_style::status_text;
  entries[0].text = "~Three";
  entries[0].second_text = "Page 3";
  entries[0].text_number = 63;
  entries[1].page = first;
  entries[1].text = "~First";
  // Names the second page but gives no text, and that page is gone afterwards. The fourth record
  // stays zeroed behind the three in use.
  entries[2].page = second;
  ASSERT_EQ(PyxSendMessage(connection_, panel_id, 18, toolkit_message::insert_entries, 0,
                           Far<NotebookEntryRecord>(entries).value(), 1),
            0u);
  // The book is a child of the control's window and carries the same id, 18.
  const WindowHandle book = WinWindowFromID(window(18), 18);
  ASSERT_NE(book, 0u);
  // One page added and one removed leaves two: "~First" and then "~Three".
  EXPECT_EQ(WinSendMsg(book, notebook_message::query_page_count, 0, page_count::to_end), 2u);
  ASSERT_EQ(data->item_count, 2);
  const std::uint16_t added = data->items.get()[1].id;
  EXPECT_EQ(type(window(18), added), 13);
  EXPECT_EQ(text(window(18), added), std::make_pair(std::string("~Three"), std::uint16_t{63}));
  EXPECT_EQ(text(window(18), first).first, "~First");
  char buffer[256] = {};
  TextRequest request;
  request.text = buffer;
  // Sent directly, since text() would count the refusal as a failure.
  EXPECT_EQ(WinSendMsg(window(18), extension_message::query_text, second, Far<TextRequest>(&request).value()),
            toolkit_code::no_such_item)
      << "the page that went";
}

TEST_F(Extensions, TextsTravelWithTheirNumbers) {
  struct Case {
    ControlId control;
    MessageParameter item;
  };
  // Row order matters, as each row's number is 700 plus its place and later checks name the
  // results: row 6 gives 706 to the group, row 9 gives "text 709" to the prompt label, and row 16
  // gives "text 716" to the first entry of combination 22.
  const Case cases[] = {{1, 0},        {2, 0},   {3, 0},        {4, 0},         {5, 2},     {6, 1},
                        {7, 1},        {8, 0},   {1, 20},       {menu_bar, 11}, {19, 1902}, {21, 1},
                        {21, 0x30002}, {22, 51}, {16, 0x2002D}, {22, 0x10037}};
  // Raised before use, so each text and number pair is unique and a value left over from another
  // control can't pass for the right one.
  std::uint16_t number = 700;
  for (const Case& one : cases) {
    const std::string value = "text " + std::to_string(++number);
    ASSERT_EQ(set_text(window(one.control), one.item, value.c_str(), number), 0u) << one.control;
    EXPECT_EQ(text(window(one.control), one.item), std::make_pair(value, number)) << one.control;
  }
  // Setting a group's item sets the group's own number too.
  EXPECT_EQ(text(window(6), 0).second, 706);
  EXPECT_EQ(set_text(window(2), 1, "x", 1), toolkit_code::not_allowed) << "a static text has no items";
  EXPECT_EQ(set_text(window(5), 9, "x", 1), toolkit_code::no_such_item);
  EXPECT_EQ(set_text(window(0x8005), 77, "x", 1), toolkit_code::no_such_item);
  // An entry field's prompt label is a static control of the panel that the field answers for.
  EXPECT_EQ(text(window(20), 0).first, "text 709");
  EXPECT_EQ(type(window(1), 20), 37);
  EXPECT_EQ(set_text(window(1), 2, "x", 1), toolkit_code::no_such_item) << "not one of its prompt labels";
  // A spin field with a list shows one of its entries: its text and number are the entry's that it shows.
  ASSERT_EQ(set_text(window(21), 2, "Late", 40), 0u);
  // Here the text selects instead of renaming: "Late" is still entry 2, as the loop renamed only
  // entry 3. A text that matches no entry is refused, as "Noon" shows.
  EXPECT_EQ(text(window(21), 2), std::make_pair(std::string("Late"), std::uint16_t{40}));
  EXPECT_EQ(set_text(window(21), 2, "Noon", 41), toolkit_code::not_allowed) << "no such entry";
  EXPECT_EQ(text(window(21), 2).second, 40) << "a failed set keeps the number";
  EXPECT_EQ(set_text(window(21), 3, "12", 42), toolkit_code::not_allowed) << "a number field takes no text";
  EXPECT_EQ(set_text(window(21), 0, "x", 1), toolkit_code::no_such_item);
  // A combination's parts show in its own widget.
  auto* north_south = platform::windowing::widget_of(window(22))->findChild<QComboBox*>();
  // Item 51 is the typed text. The two checks after it show that it changes while the list's first
  // entry keeps the text from the loop.
  ASSERT_EQ(set_text(window(22), 51, "West", 90), 0u);
  EXPECT_EQ(north_south->lineEdit()->text().toStdString(), "West");
  EXPECT_EQ(north_south->itemText(0).toStdString(), "text 716");
  EXPECT_EQ(set_text(window(22), 0, "x", 1), toolkit_code::no_such_item) << "the combination itself";
  // High word 3 on list 45, which holds only "A" and "B".
  EXPECT_EQ(set_text(window(16), 0x3002D, "x", 1), toolkit_code::no_such_item) << "two entries";
}

TEST_F(Extensions, AnIconTakesOnlyIconsAndOtherMessagesReachTheKeptProcedures) {
  const WindowHandle icon = window(9);
  // An arbitrary number, used only to see that the same value comes back.
  U32 handle = 0x1234;
  PictureRequest request;
  request.number = 5;
  request.kind = picture_kind::image;
  // The request carries the address of the handle, so a query writes through it into the caller's
  // variable; both must outlive the send.
  request.handle = &handle;
  EXPECT_EQ(WinSendMsg(icon, extension_message::set_picture, 0, Far<PictureRequest>(&request).value()),
            toolkit_code::not_allowed);
  PictureRequest query;
  U32 found = 0;
  query.handle = &found;
  ASSERT_EQ(WinSendMsg(icon, extension_message::query_picture, 0, Far<PictureRequest>(&query).value()), 0u);
  // The refused set must leave no trace: neither its number 5 nor its kind was stored.
  EXPECT_EQ(query.number, 0) << "nothing changed";
  EXPECT_EQ(query.kind, picture_kind::icon);
  // The same request with only the kind changed now succeeds, so the kind alone caused the
  // refusal.
  request.kind = picture_kind::icon;
  ASSERT_EQ(WinSendMsg(icon, extension_message::set_picture, 0, Far<PictureRequest>(&request).value()), 0u);
  ASSERT_EQ(WinSendMsg(icon, extension_message::query_picture, 0, Far<PictureRequest>(&query).value()), 0u);
  EXPECT_EQ(query.number, 5);
  EXPECT_EQ(found, 0x1234u);

  // The panel's other messages reach the framework's procedure, which the extension kept.
  reached.clear();
  // Sent to id 0, the panel. The whole log is compared, so the message must arrive once and with
  // no others beside it.
  PyxSendMessage(connection_, panel_id, 0, toolkit_message::query_state, 0, 0xFF, 1);
  EXPECT_EQ(reached, std::vector<MessageNumber>{toolkit_message::query_state});
  // SetUpTestSuite made the first call; repeating it still reports success.
  EXPECT_EQ(PYXREGISTERCLASSEXTENSIONS(), 0) << "a second call";
}

}  // namespace
}  // namespace qel
