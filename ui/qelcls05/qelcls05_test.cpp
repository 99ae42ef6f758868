/*
 * Drives the UI request entries end to end from the test's own process against a node whose UI
 * resource holds the windows. A test connects through a UI definition, lets QEL_UI_GET_PANEL build
 * a panel from the panel file, then acts on its controls and disconnects. The block is used again
 * for one call after another, and the connection record carries the handle that ties these calls
 * together. Beside the results, the tests watch the UI definition's count of connections and its
 * started state, which have to return to 0 and false when the last user goes. Derived fixtures
 * change the definitions or the environment.
 */
#include <gmock/gmock.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "qel/class_extensions.h"
#include "qel/toolkit.h"
#include "qel/ui.h"
#include "qel/ui/msg.h"
#include "tests/node/node.h"

namespace qel::ui {
namespace {

using testing::HasSubstr;
using Uses = std::pair<std::uint16_t, bool>;

// The tests lean on these ids: text 7 serves as a menu item's help line, picture 20 as an icon's
// value, and list 3 starts with two entries and allows several to be selected. Panels 101 and 102
// are left out, so asking for 101 finds no template.
constexpr std::string_view panel_file = R"({
  "texts": [{"id": 7, "text": "Parts store"}],
  "pictures": [{"id": 20, "file": "qeluialr.png", "kind": 2}],
  "panels": [
    {"id": 100, "title": "Orders", "width": 360, "height": 200, "system_menu": true,
     "menu": [{"id": 10, "text": "~File", "items": [{"id": 11, "text": "~Open"}]}],
     "controls": [
       {"id": 1, "class": "ENTRYFIELD", "x": 10, "y": 150, "width": 200, "height": 26},
       {"id": 2, "class": "BUTTON", "x": 220, "y": 150, "width": 100, "height": 26, "text": "~Send"},
       {"id": 4, "class": "STATIC", "x": 10, "y": 100, "width": 100, "height": 26, "text": "Pieces"},
       {"id": 5, "class": "ICON", "x": 220, "y": 100, "width": 32, "height": 32},
       {"id": 3, "class": "LISTBOX", "x": 10, "y": 10, "width": 200, "height": 80, "multiple": true,
        "entries": ["Bolts", "Nuts"]}
     ]}
  ]
})";

// The test's process is the application; the node's windows are on Qt's offscreen platform.
class Windows : public test::NodeTest {
 protected:
  // Fixtures derived from this one call it first and then add to or undo what it did, so a setting
  // made here can be replaced there.
  void prepare() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The definition names this file as C:\ORDERS.PAN, so it has to lie in the node's data
    // directory under just that name.
    test::write_file(node.data() / "ORDERS.PAN", std::string(panel_file));
    node.define("[[ui_definition]]\nname = 'APPUI'\nset_a = ['C:\\ORDERS.PAN']\n");
  }

  // Each call gives a fresh block that waits for its answer. The conversion test makes its own
  // block with a wait of 0, because there it must go on before an answer can come.
  Call call() { return self.call("APPUI.QELNODE", test::patience); }

  // The UI definition's count of connections, and whether it is started.
  Uses uses() {
    // Both values are read from the directory entry itself and not from an answer, so they show
    // what the request entries did to the shared count.
    DirectoryEntry* uicb = test::find_resource("APPUI");
    return {uicb->live<UiDefinitionRecord>()->connections, uicb->started()};
  }

  // Begins with handle 0, the value the entries take for not connected, and gets that value back
  // after a disconnect that succeeded.
  ConnectionRecord connection_{};
};

// Follows one connection through its whole life. The order counts: the handle comes from the
// connect, the panel from QEL_UI_GET_PANEL, and only then is there a control whose text can be set
// and read.
TEST_F(Windows, AnApplicationShowsAPanelSetsAndReadsItsTextAndDisconnects) {
  Call block = call();
  ASSERT_EQ(QEL_UI_CONNECT(&block, &connection_), rc::ok)
      << block.reason << node.console() << node.qel({"status"}).output;
  EXPECT_NE(connection_.handle, 0U);
  EXPECT_EQ(connection_.ui_resource, "QELUIR00.NODEA");
  // The connect found the definition not started, so it started it and counted itself as the first
  // use.
  EXPECT_EQ(uses(), (Uses{1, true}));

  PanelDescriptor descriptor{};
  GetPanelRecord get{.connection = &connection_, .panel = 100, .descriptor = &descriptor};
  ASSERT_EQ(QEL_UI_GET_PANEL(&block, &get), rc::ok);
  // The first word is the length of the whole in bytes, itself included: three words of two bytes
  // make 6.
  std::uint16_t user_data[3] = {6, 0x1234, 0x5678};
  DisplayPanelRecord display{.connection = &connection_, .panel = 100, .user_data = user_data};
  ASSERT_EQ(QEL_UI_DISPLAY_PANEL(&block, &display), rc::ok);

  // The id is 0, so the text itself is meant and not one of the panel file's texts.
  const TextItemRecord typed{.id = 0, .text = "12 bolts"};
  ActionRecord set{.control = 1, .kind = value_kind::text, .value = const_cast<TextItemRecord*>(&typed)};
  PanelActionRecord setting{.action = action::set, .connection = &connection_, .panel = 100, .record = &set};
  ASSERT_EQ(QEL_UI_PANEL_ACTION(&block, &setting), rc::ok);

  // The first word tells the room in bytes: 4 holds the length word and one more, so 0x1234
  // arrives and 0x5678 does not. The third word must stay 0 although the array has a place for it.
  U16 copy[3] = {4, 0, 0};
  ActionRecord query{.control = 1, .kind = value_kind::text};
  PanelActionRecord querying{
      .action = action::query, .connection = &connection_, .panel = 100, .user_data = copy, .record = &query};
  ASSERT_EQ(QEL_UI_PANEL_ACTION(&block, &querying), rc::ok);
  ASSERT_NE(query.value.get(), nullptr);
  // The value of a query is memory that the caller has to free, so the text is compared before the
  // free below.
  const auto* read = static_cast<const TextItemRecord*>(query.value.get());
  EXPECT_STREQ(read->text.get(), "12 bolts");
  EXPECT_EQ(query.count, 1);
  // Only as much of the panel's data as the buffer holds, its first word saying so.
  EXPECT_EQ(copy[0], 4);
  EXPECT_EQ(copy[1], 0x1234);
  EXPECT_EQ(copy[2], 0);
  std::free(query.value.get());

  ASSERT_EQ(QEL_UI_DISCONNECT(&block, &connection_), rc::ok);
  EXPECT_EQ(connection_.handle, 0U);
  EXPECT_EQ(uses(), (Uses{0, false}));
  // The handle is 0 by now, so the entry refuses this itself and the count of uses is not lowered
  // a second time.
  EXPECT_EQ(QEL_UI_DISCONNECT(&block, &connection_), msg::not_connected);
}

// Changes the list first and selects afterwards, as the selection names an item that only the
// insert brings into being.
TEST_F(Windows, AListIsFilledAndItsSelectionSetAndReadAsAValueList) {
  Call block = call();
  ASSERT_EQ(QEL_UI_CONNECT(&block, &connection_), rc::ok);
  PanelDescriptor descriptor{};
  GetPanelRecord get{.connection = &connection_, .panel = 100, .descriptor = &descriptor};
  ASSERT_EQ(QEL_UI_GET_PANEL(&block, &get), rc::ok);
  const auto act = [&](std::uint16_t code, void* record) {
    PanelActionRecord action{.action = code, .connection = &connection_, .panel = 100, .record = record};
    return QEL_UI_PANEL_ACTION(&block, &action);
  };

  const TextItemRecord screws{.id = 0, .text = "Screws"}, empty{.id = 0, .text = ""};
  // Operation 1 adds an entry and operation 2 takes one away. The list starts with items 1 and 2;
  // Screws becomes item 3 and item 2 goes, which leaves 1 and 3 to be selected below.
  ListEntry entries[2] = {{.operation = 1, .position = 1, .text = &screws}, {.operation = 2, .item = 2}};
  EntryActionRecord insert{.control = 3, .kind = 2, .count = 2, .entries = entries};
  ASSERT_EQ(act(action::insert, &insert), rc::ok);

  // Each pair is a kind and a value; kind 1 says that the value is the number of an item.
  ValueItem chosen[2] = {{1, 1}, {1, 3}};
  ActionRecord set{.control = 3, .kind = value_kind::values, .count = 2, .value = chosen};
  ASSERT_EQ(act(action::set, &set), rc::ok);
  ActionRecord query{.control = 3, .kind = value_kind::values};
  ASSERT_EQ(act(action::query, &query), rc::ok);
  ASSERT_EQ(query.count, 2);
  const auto* values = static_cast<const ValueItem*>(query.value.get());
  ASSERT_NE(values, nullptr);
  // Compared as sets, so the test doesn't depend on the order in which the selected items are
  // listed.
  EXPECT_EQ((std::set<std::uint32_t>{values[0].value, values[1].value}), (std::set<std::uint32_t>{1, 3}));
  EXPECT_EQ(values[0].kind, 1);
  std::free(query.value.get());

  // Refused before they are sent.
  ValueItem no_text[2] = {{1, 1}, {0, 0}};
  // The first value is good and the second has kind 0 with neither number nor text, so the check
  // has to get past the first to find it.
  ActionRecord bad_list{.control = 3, .kind = value_kind::values, .count = 2, .value = no_text};
  EXPECT_EQ(act(action::set, &bad_list), msg::no_value_text);
  // Both entries are bad in different ways. With a count of 1 only the unknown operation 3 is
  // looked at; with a count of 2 the empty text of the second decides the result, so the check
  // doesn't stop at the first failure.
  ListEntry bad_entries[2] = {{.operation = 3}, {.operation = 1, .text = &empty}};
  EntryActionRecord bad_insert{.control = 3, .kind = 2, .count = 1, .entries = bad_entries};
  EXPECT_EQ(act(action::insert, &bad_insert), msg::bad_entry_operation);
  bad_insert.count = 2;
  EXPECT_EQ(act(action::insert, &bad_insert), msg::no_entry_text) << "the last failing entry counts";
  // A count of 1 with no list behind it has to be refused before an entry is read through the null
  // pointer.
  EntryActionRecord no_entries{.control = 3, .kind = 2, .count = 1};
  EXPECT_EQ(act(action::insert, &no_entries), msg::no_entries);
  EXPECT_EQ(QEL_UI_DISCONNECT(&block, &connection_), rc::ok);
}

// Checks the match of entry kind and control in both directions: menu entries sent to a list, then
// list entries sent to an entry field.
TEST_F(Windows, AMenuTakesItemsAndEachControlOnlyEntriesOfItsOwnKind) {
  Call block = call();
  ASSERT_EQ(QEL_UI_CONNECT(&block, &connection_), rc::ok);
  PanelDescriptor descriptor{};
  GetPanelRecord get{.connection = &connection_, .panel = 100, .descriptor = &descriptor};
  ASSERT_EQ(QEL_UI_GET_PANEL(&block, &get), rc::ok);
  const auto act = [&](std::uint16_t code, void* record) {
    PanelActionRecord action{.action = code, .connection = &connection_, .panel = 100, .record = record};
    return QEL_UI_PANEL_ACTION(&block, &action);
  };
  // Any failing query reads as "(none)", which can't be mistaken for an empty text. That lets one
  // comparison tell an item that is gone from one without text.
  const auto text_of = [&](ControlId control, std::uint16_t item) -> std::string {
    ActionRecord query{.control = control, .items = {item, 0}, .kind = value_kind::text};
    if (act(action::query, &query) != rc::ok) return "(none)";
    const std::string text = static_cast<const TextItemRecord*>(query.value.get())->text.get();
    std::free(query.value.get());
    return text;
  };

  // An item of the menu bar, with its text given and its help line by the id of a text of the files.
  const TextItemRecord save{.id = 0, .text = "~Save"}, help{.id = 7}, none{.id = 0, .text = ""};
  // The first entry puts item 12 at the end of the menu bar; the second takes away item 11, the
  // Open of the panel file, and needs no more than its id.
  MenuEntry items[2] = {
      {.operation = 1, .menu = menu_bar, .item = 12, .help = &help, .text = &save, .position = menu_end},
      {.operation = 2, .item = 11}};
  EntryActionRecord insert{.control = menu_bar, .kind = entry_kind::menu, .count = 2, .entries = items};
  ASSERT_EQ(act(action::insert, &insert), rc::ok);
  EXPECT_EQ(text_of(menu_bar, 12), "~Save");
  EXPECT_EQ(text_of(menu_bar, 11), "(none)") << "taken away";

  // Each control takes the entries of its own kind alone.
  EntryActionRecord to_list = insert;
  // Only the control differs from the insert that has just succeeded, so the refusal can come from
  // nothing else in the record.
  to_list.control = 3;
  EXPECT_EQ(act(action::insert, &to_list), msg::not_for_this_control);
  const ListEntry lines[1] = {{.operation = 1, .text = &save}};
  EntryActionRecord to_field{.control = 1, .kind = entry_kind::list, .count = 1, .entries = lines};
  EXPECT_EQ(act(action::insert, &to_field), msg::not_for_this_control);
  EXPECT_EQ(text_of(1, 0), "") << "the field is as it was";

  // Refused before they are sent.
  struct Refused {
    // One menu entry and the result expected for it; the loop below sends each as a list of one.
    MenuEntry entry;
    Result result;
  };
  // In order: a help line with neither id nor text, no text for the item itself, a value of 3 for
  // the shown flag, and a style that is not possible here. The first three keep the rest of the
  // entry filled in, so the wrong member alone decides the result.
  const Refused refused[] = {
      {{.operation = 1, .menu = menu_bar, .item = 13, .help = &none, .text = &save},
       msg::no_second_entry_text},
      {{.operation = 1, .menu = menu_bar, .item = 13, .help = &help}, msg::no_entry_text},
      {{.operation = 1, .item = 13, .help = &help, .text = &save, .shown = 3}, msg::bad_entry_flag},
      {{.operation = 1, .style = 1, .help = &help, .text = &save}, msg::bad_entry_style},
  };
  for (const Refused& bad : refused) {
    EntryActionRecord one{.control = menu_bar, .kind = entry_kind::menu, .count = 1, .entries = &bad.entry};
    EXPECT_EQ(act(action::insert, &one), bad.result) << bad.entry.item << " " << bad.entry.shown;
  }
  // Here neither a list nor a count is given, and the result is still that of missing entries.
  EntryActionRecord no_list{.control = 3, .kind = entry_kind::field_list};
  EXPECT_EQ(act(action::insert, &no_list), msg::no_entries);
  EXPECT_EQ(QEL_UI_DISCONNECT(&block, &connection_), rc::ok);
}

// Sets a picture by its number in the panel file and reads it back, then asks the panel for its
// children.
TEST_F(Windows, AnIconTakesAPictureOfTheFilesAndAPanelNamesItsControlsWithTheirTypes) {
  Call block = call();
  ASSERT_EQ(QEL_UI_CONNECT(&block, &connection_), rc::ok);
  PanelDescriptor descriptor{};
  GetPanelRecord get{.connection = &connection_, .panel = 100, .descriptor = &descriptor};
  ASSERT_EQ(QEL_UI_GET_PANEL(&block, &get), rc::ok);
  const auto act = [&](std::uint16_t code, ActionRecord* record) {
    PanelActionRecord action{.action = code, .connection = &connection_, .panel = 100, .record = record};
    return QEL_UI_PANEL_ACTION(&block, &action);
  };

  // The picture lies beside the panel file: the node's own alert picture.
  PictureValue icon{.number = 20, .kind = picture_kind::icon};
  ActionRecord set{.control = 5, .kind = value_kind::picture, .value = &icon};
  ASSERT_EQ(act(action::set, &set), rc::ok);
  ActionRecord query{.control = 5, .kind = value_kind::picture};
  ASSERT_EQ(act(action::query, &query), rc::ok);
  ASSERT_NE(query.value.get(), nullptr);
  const auto* shown = static_cast<const PictureValue*>(query.value.get());
  EXPECT_EQ(shown->number, 20);
  EXPECT_EQ(shown->kind, picture_kind::icon);
  EXPECT_STREQ(shown->file.data(), "");
  std::free(query.value.get());
  // Number 21 has a valid kind but stands in no file, while the next value has the known number 20
  // and kind 3. The two results keep these cases apart.
  PictureValue missing{.number = 21, .kind = picture_kind::icon};
  set.value = &missing;
  EXPECT_EQ(act(action::set, &set), msg::no_such_item);
  PictureValue odd{.number = 20, .kind = 3};
  set.value = &odd;
  EXPECT_EQ(act(action::set, &set), msg::bad_picture_kind);

  // Control 0 stands for the panel itself: the answer's word gives the panel's own type, and the
  // entries give its children.
  ActionRecord children{.control = 0, .kind = value_kind::children};
  ASSERT_EQ(act(action::query, &children), rc::ok);
  std::set<std::pair<std::uint16_t, std::uint16_t>> named;
  const auto* entries = static_cast<const ChildEntry*>(children.value.get());
  for (std::uint16_t index = 0; index < children.count; ++index)
    named.insert({entries[index].id, entries[index].type});
  std::free(children.value.get());
  EXPECT_EQ(children.word, type_code::panel);
  for (const std::pair<std::uint16_t, std::uint16_t> child : {std::pair{1, type_code::entry_field},
                                                              {3, type_code::list_box},
                                                              {5, type_code::icon},
                                                              {menu_bar, type_code::submenu},
                                                              {system_menu, type_code::submenu}})
    EXPECT_TRUE(named.contains(child)) << child.first << " of type " << child.second;
  // Five controls from the file, the menu bar and the system menu make 7. The loop above checks
  // five of them by id and type, and this count shows that there is nothing beyond the seven.
  EXPECT_EQ(named.size(), 7U);
  EXPECT_EQ(QEL_UI_DISCONNECT(&block, &connection_), rc::ok);
}

// A UI resource on a node that holds its data the other way round gets every word and dword of a request
// reversed, and the panel's data as they are. Here the test itself stands in for that resource.
TEST_F(Windows, WithTheConversionFlagEveryNumberOfARequestIsReversedAndThePanelsDataAreNot) {
  Call block = call();
  ASSERT_EQ(QEL_UI_CONNECT(&block, &connection_), rc::ok);
  // The connection is a real one, so the handle is real too. Only the copy is pointed at the
  // test's own queue and marked for conversion; the original stays as it was for the disconnect at
  // the end.
  ConnectionRecord converted = connection_;
  converted.ui_resource = Name18::terminated(self.name());
  converted.conversion = 1;
  std::uint16_t user_data[3] = {6, 0x1234, 0x5678};
  DisplayPanelRecord display{
      .connection = &converted, .panel = 0x0102, .how = 0x0304, .user_data = user_data};
  // The test would have to answer its own request, so it can't wait for the answer inside the
  // call; with a wait of 0 the call returns once the request is in the queue.
  Call at_once = self.call("APPUI.QELNODE", 0);
  ASSERT_EQ(QEL_UI_DISPLAY_PANEL(&at_once, &display), rc::sent_without_waiting);
  Taken taken = self.take(test::patience);
  ASSERT_TRUE(taken.message);
  EXPECT_EQ(taken.message->MSGTYPE, display_request);
  const ByteSpan body = taken.message->data();
  ASSERT_EQ(body.size(), sizeof(DisplayRequest) + sizeof user_data);
  DisplayRequest request;
  // Copied out instead of read in place, as the bytes of a message body need not lie on the
  // boundary that the struct asks for.
  std::memcpy(&request, body.data(), sizeof request);
  EXPECT_EQ(request.handle, __builtin_bswap32(connection_.handle.get()));
  EXPECT_EQ(request.uicb, "APPUI.NODEA") << "a text is no number";
  EXPECT_EQ(request.panel, 0x0201);
  EXPECT_EQ(request.how, 0x0403);
  // The length is 6, or 0x0006, and reads 0x0600 once reversed. The same 6 at the head of the user
  // data stays as it was, which the next comparison shows.
  EXPECT_EQ(request.length, 0x0600);
  EXPECT_EQ(std::memcmp(body.data() + sizeof request, user_data, sizeof user_data), 0);
  // release() gives the message up to the kernel with the response, so the Taken no longer owns
  // it.
  EXPECT_EQ(QEL_CMD_RESP(taken.message.release()), rc::ok);
  EXPECT_EQ(QEL_UI_DISCONNECT(&block, &connection_), rc::ok);
}

// The first three requests fail in the entries' own checks. The later ones pass those and are
// refused with the result that the UI resource answers.
TEST_F(Windows, BadRequestsAreRefusedBeforeAnythingIsSentAndTheServerRefusesWhatItCannotDo) {
  Call block = call();
  ASSERT_EQ(QEL_UI_CONNECT(&block, &connection_), rc::ok);
  PanelDescriptor descriptor{};
  // 32 is the highest number still refused; the lowest possible panel is 33.
  GetPanelRecord low{.connection = &connection_, .panel = 32, .descriptor = &descriptor};
  EXPECT_EQ(QEL_UI_GET_PANEL(&block, &low), msg::bad_panel);
  // A length of 1 is less than the length word itself takes up, so the data can't be valid.
  std::uint16_t one[1] = {1};
  DisplayPanelRecord short_data{.connection = &connection_, .panel = 100, .user_data = one};
  EXPECT_EQ(QEL_UI_DISPLAY_PANEL(&block, &short_data), msg::bad_user_data);
  ActionRecord none{.control = 1, .kind = 8};
  PanelActionRecord query{.action = action::query, .connection = &connection_, .panel = 100, .record = &none};
  EXPECT_EQ(QEL_UI_PANEL_ACTION(&block, &query), msg::bad_value_kind);

  GetPanelRecord missing{.connection = &connection_, .panel = 101, .descriptor = &descriptor};
  EXPECT_EQ(QEL_UI_GET_PANEL(&block, &missing), msg::no_template);
  // The first call makes the panel on this connection, and the same record sent again finds it
  // there.
  GetPanelRecord twice{.connection = &connection_, .panel = 100, .descriptor = &descriptor};
  ASSERT_EQ(QEL_UI_GET_PANEL(&block, &twice), rc::ok);
  EXPECT_EQ(QEL_UI_GET_PANEL(&block, &twice), msg::panel_in_use);
  ConnectionRecord stranger = connection_;
  // A handle other than 0 passes the entry's own check, so it is the server that has to notice
  // that it never gave this one out.
  stranger.handle = connection_.handle + 1;
  GetPanelRecord other{.connection = &stranger, .panel = 102, .descriptor = &descriptor};
  EXPECT_EQ(QEL_UI_GET_PANEL(&block, &other), msg::not_connected);
  // The refused disconnect must not lower the count, as the real connection still needs its use;
  // the disconnect after it succeeds.
  EXPECT_EQ(QEL_UI_DISCONNECT(&block, &stranger), msg::not_connected);
  EXPECT_EQ(QEL_UI_DISCONNECT(&block, &connection_), rc::ok);
}

// The application is a child process, so that it can be killed in the middle of a connection while
// the test's process looks on.
TEST_F(Windows, TheConnectionsOfAnApplicationThatEndsAreClosedAndItsUseGivenBack) {
  test::Signal shown;
  test::Child application = node.run([&shown] {
    Resource own;
    ASSERT_EQ(own.open("APP"), rc::ok);
    Call block = own.call("APPUI.QELNODE", test::patience);
    ConnectionRecord connection{};
    ASSERT_EQ(QEL_UI_CONNECT(&block, &connection), rc::ok);
    PanelDescriptor descriptor{};
    GetPanelRecord get{.connection = &connection, .panel = 100, .descriptor = &descriptor};
    ASSERT_EQ(QEL_UI_GET_PANEL(&block, &get), rc::ok);
    // Posted only when the connection and the panel exist. Should an assertion fail before this,
    // the signal never comes and the wait in the test fails.
    shown.post();
    test::wait_to_be_killed();
  });
  ASSERT_TRUE(shown.wait());
  EXPECT_EQ(uses(), (Uses{1, true}));
  test::kill_resource("APP");
  // Nobody calls QEL_UI_DISCONNECT here, and the clean-up runs in other processes, so the count is
  // asked for repeatedly until it has dropped.
  EXPECT_TRUE(test::eventually([&] { return uses() == (Uses{0, false}); })) << node.console();

  // The resource serves others on.
  Call block = call();
  ASSERT_EQ(QEL_UI_CONNECT(&block, &connection_), rc::ok);
  EXPECT_EQ(QEL_UI_DISCONNECT(&block, &connection_), rc::ok);
}

// Definitions that name a library of the application's own window classes, and one that is not there.
class WithALibrary : public Windows {
 protected:
  // Both definitions use the same panel file and differ in the library alone, so the different
  // outcome of the two connects is due to the library.
  void prepare() override {
    Windows::prepare();
    test::write_file(node.data() / "JACK.PAN", R"({"panels": [{"id": 105, "title": "Flag", "width": 200,
      "height": 120, "controls": [{"id": 1, "user_class": "UJACK", "x": 0, "y": 0, "width": 200, "height": 120}]}]})");
    node.define(
        "[[ui_definition]]\nname = 'JACKUI'\nset_a = ['C:\\JACK.PAN']\nlibrary = 'UDEFDEMO'\n"
        "[[ui_definition]]\nname = 'GONEUI'\nset_a = ['C:\\JACK.PAN']\nlibrary = 'NOSUCHLB'\n");
  }
};

// Panel 105 has a control of the class UJACK, which the panel file only names; the panel can be
// made only if the library has brought that class in.
TEST_F(WithALibrary, ItsClassesServeThePanelsAndAMissingOneIsRefusedWithTheUseGivenBack) {
  Call block = self.call("JACKUI.QELNODE", test::patience);
  ASSERT_EQ(QEL_UI_CONNECT(&block, &connection_), rc::ok);
  PanelDescriptor descriptor{};
  GetPanelRecord get{.connection = &connection_, .panel = 105, .descriptor = &descriptor};
  EXPECT_EQ(QEL_UI_GET_PANEL(&block, &get), rc::ok) << "the library's class is registered at the connect";
  EXPECT_EQ(QEL_UI_DISCONNECT(&block, &connection_), rc::ok);

  Call gone = self.call("GONEUI.QELNODE", test::patience);
  EXPECT_EQ(QEL_UI_CONNECT(&gone, &connection_), msg::file_or_library_missing);
  EXPECT_NE(gone.reason, 0) << "the kernel's result";
  DirectoryEntry* uicb = test::find_resource("GONEUI");
  // The connect had counted its use before it sent the request, so a refusal has to take it away
  // again and end the start of the definition.
  EXPECT_EQ(uicb->live<UiDefinitionRecord>()->connections, 0);
  EXPECT_FALSE(uicb->started());
}

class WithoutDisplay : public Windows {
 protected:
  // The base sets the offscreen platform, so the variables are removed after it has run. DISPLAY
  // goes as well, as Qt could otherwise open its windows on the desktop of whoever runs the test.
  void prepare() override {
    Windows::prepare();
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("DISPLAY");
  }
};

// A UI that can't start must not leave callers waiting: the resource stays up, answers with the
// failure and can still be stopped and started.
TEST_F(WithoutDisplay, TheResourceRunsOnAndRefusesEveryRequestAtOnce) {
  Call block = call();
  EXPECT_EQ(QEL_UI_CONNECT(&block, &connection_), msg::ui_thread_failed);
  EXPECT_EQ(uses(), (Uses{0, false}));
  EXPECT_THAT(node.console(), HasSubstr("UI Thread initialization failed rc = 770"));
  EXPECT_EQ(self.stop_resource("QELUIR00.QELNODE", test::patience), rc::ok);
  // The second start has to find the first run ended, or it would meet a resource that is still
  // going down.
  EXPECT_TRUE(test::wait_until_ended("QELUIR00"));
  // Started again, it says so in its acknowledgement.
  EXPECT_EQ(self.start_resource("QELUIR00.QELNODE", "", test::patience), msg::ui_thread_failed);
  EXPECT_EQ(self.stop_resource("QELUIR00.QELNODE", test::patience), rc::ok);
  EXPECT_TRUE(test::wait_until_ended("QELUIR00"));
}

}  // namespace
}  // namespace qel::ui
