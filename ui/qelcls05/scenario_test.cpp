// An application's panel on a display of the test's own, worked with real clicks and keys: what the
// operator does comes back to the application's exits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "logging/testing/support.h"
#include "qel/toolkit.h"
#include "qel/ui.h"
#include "qel/ui/msg.h"
#include "tests/display/display.h"
#include "tests/node/node.h"

namespace qel::ui {
namespace {

// The tests find windows by these titles and controls by these ids, so a change here must be
// followed in the tests. The coordinates also matter: the clicks below are computed from them,
// with y counted upwards from the panel's bottom. The tilde marks the letter that works with Alt,
// so alt+c presses "~Cancel" and brings its answer, 7. The two entries of container 19 are met in
// the tests as items 1901 and 1902.
constexpr std::string_view panel_file = R"({
  "messages": [{"id": 140, "text": "Order %1 for %2 presses is late.",
                "buttons": [{"text": "~Wait", "answer": 1}, {"text": "~Cancel", "answer": 7}]}],
  "panels": [
    {"id": 120, "title": "Late press", "width": 300, "height": 120},
    {"id": 150, "title": "Shift log", "width": 320, "height": 120, "system_menu": true},
    {"id": 160, "title": "Second shift", "width": 320, "height": 120, "system_menu": true},
    {"id": 130, "title": "Stores", "width": 420, "height": 200,
     "controls": [
       {"id": 19, "class": "CONTAINER", "x": 10, "y": 10, "width": 190, "height": 150,
        "entries": ["Pump", "Valve"]},
       {"id": 20, "class": "CONTAINER", "x": 220, "y": 10, "width": 190, "height": 150}
     ]},
    {"id": 110, "title": "Press line", "width": 320, "height": 120,
     "controls": [
       {"id": 1, "class": "ENTRYFIELD", "x": 10, "y": 80, "width": 200, "height": 26},
       {"id": 2, "class": "BUTTON", "x": 220, "y": 80, "width": 90, "height": 26, "text": "~Start"}
     ]}
  ]
})";

// What the exit was given, for the test to look at; the items of an event last only for the exit's call.
std::vector<PanelEventRecord> events_seen;
// Copies of the lists alone: the pointer to the entries inside each copy is stale once the exit
// has returned. The entries are therefore kept in entries_seen under the same index, and a test
// that hands a list back must first point it at them.
std::vector<FieldList> items_seen;
std::vector<std::vector<FieldListEntry>> entries_seen;
// Matches the exits by being passed as a plain pointer in UserExitRecord. An event without items
// adds to events_seen but not to the two other vectors, so their indexes agree with each other,
// not necessarily with that of events_seen.
void remember_event(PanelEventRecord* event) {
  events_seen.push_back(*event);
  if (const FieldList* items = event->items.get()) {
    items_seen.push_back(*items);
    // Builds the inner vector from the range of count entries, a deep copy that stays valid after
    // the exit's call.
    entries_seen.emplace_back(items->entries.get(), items->entries.get() + items->count);
  }
}

// What the alert exits were given.
std::vector<std::pair<int, AlertActionRecord>> alert_actions_seen;
// The number stored first tells which of the two exits ran, which the record itself need not show.
void remember_first_choice(AlertActionRecord* action) { alert_actions_seen.emplace_back(1, *action); }
void remember_second_choice(AlertActionRecord* action) { alert_actions_seen.emplace_back(2, *action); }

// Connects the record and shows a panel of the definition's files.
Result connect_and_show(Call& block, ConnectionRecord& connection, PanelId panel) {
  // A result that tests true ends the sequence and goes back unchanged, so the caller's assertion
  // shows the code of the call that failed.
  if (const Result failure = QEL_UI_CONNECT(&block, &connection)) return failure;
  PanelDescriptor descriptor{};
  GetPanelRecord get{.connection = &connection, .panel = panel, .descriptor = &descriptor};
  if (const Result failure = QEL_UI_GET_PANEL(&block, &get)) return failure;
  DisplayPanelRecord display{.connection = &connection, .panel = panel};
  return QEL_UI_DISPLAY_PANEL(&block, &display);
}

// The connection and event records are members because the library is given their addresses and
// the exits are called later, from take_event or take_alert_action. They start anew with each
// test, but the vectors above do not, so a test clears those it reads before it begins.
class OnTheDisplay : public test::NodeTest {
 protected:
  void prepare() override {
    for (const std::string& setting : display_.settings()) {
      // Splits at the first equals sign, so a value may contain more of them: "DISPLAY=:99" would
      // give the name "DISPLAY" and the value ":99". The last argument of setenv replaces a value
      // that the session running the test already has.
      const std::size_t equals = setting.find('=');
      setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    test::write_file(node.data() / "PRESS.PAN", std::string(panel_file));
    // The definition's name is the one the calls address as PRESSUI.QELNODE. The doubled backslash
    // is C++ escaping: the TOML text holds a single one, which its single-quoted string keeps as
    // it is.
    node.define("[[ui_definition]]\nname = 'PRESSUI'\nset_a = ['C:\\PRESS.PAN']\n");
  }

  // The node goes before the display does, so that no program of it sees its display vanish.
  void TearDown() override {
    NodeTest::TearDown();
    // Stopped here and not left to a destructor: display_ belongs to the derived class and is
    // destroyed before anything the base class holds.
    node.stop();
  }

  // A fresh block with a time-out, for requests that are answered without the operator. A request
  // that stays open until the operator acts is sent from a block made with time-out 0 instead, and
  // that block must be kept for collect.
  Call call() { return self.call("PRESSUI.QELNODE", test::patience); }

  // Works on panel 110 only; the tests of other panels fill in an action record of their own.
  Result act(std::uint16_t code) {
    Call block = call();
    PanelActionRecord action{.action = code, .connection = &connection_, .panel = 110};
    return QEL_UI_PANEL_ACTION(&block, &action);
  }

  // Takes the next message, which must be a panel event, and hands it to the library.
  Result take_event() {
    // The message stays owned by this local until the function returns. The area below only points
    // into it, so the exit, which runs inside QEL_UI_PROCESS, still finds its data.
    Taken taken = self.take(test::patience);
    if (!taken.message) return taken.result;
    Call block = call();
    block.type = taken.message->MSGTYPE;
    const ByteSpan data = taken.message->data();
    block.length = static_cast<std::uint32_t>(data.size());
    constexpr std::uint32_t receive_buffer = 1280;
    // The area states the size of the receiving buffer, while the length of what really came is in
    // the block. For an alert action both hold the length of the data.
    ReceiveArea area{
        .size = receive_buffer, .data = data.data(), .information = taken.message->MSGSRC.data()};
    // QEL_UI_PROCESS takes the address of a pointer to the area, unlike QEL_UI_ALERT_PROCESS,
    // which takes the area itself.
    ReceiveArea* given = &area;
    return QEL_UI_PROCESS(&block, &given);
  }

  // The same for an alert action.
  Result take_alert_action() {
    Taken taken = self.take(test::patience);
    if (!taken.message) return taken.result;
    Call block = call();
    block.type = taken.message->MSGTYPE;
    const ByteSpan data = taken.message->data();
    block.length = static_cast<std::uint32_t>(data.size());
    ReceiveArea area{.size = static_cast<std::uint32_t>(data.size()),
                     .data = data.data(),
                     .information = taken.message->MSGSRC.data()};
    return QEL_UI_ALERT_PROCESS(&block, &area);
  }

  // Collects the answer of a request sent with time-out 0 from the request's block, as an application
  // does; false while it has not come.
  bool collect(Call& block, const std::function<void(MessageHeader*)>& take) {
    DirectoryEntry* own = nullptr;
    // Looks up the caller's own directory entry, whose record holds the queue of its open
    // requests. A failed lookup counts as "not yet", so a caller that polls simply tries again.
    if (QEL_VALIDATE(block.caller, block.caller->name, Validation::own, &own, nullptr) != rc::ok)
      return false;
    // Adopts the lock instead of taking it, as the entry is already locked after a successful
    // validation. From here each return releases it.
    const Locked lock(std::adopt_lock, own->lock);
    auto* queue = reinterpret_cast<QueuePart*>(static_cast<std::byte*>(own->record.get()) + queue_offset);
    for (ICB* icb = queue->requests.get(); icb; icb = icb->next.get()) {
      // The sequence number in the block tells this request from others that are open at the same
      // time. One that is found but not yet answered is passed over, and the result is false.
      if (icb->sequence != block.sequence || !icb->flags.has(InteractionFlag::answered)) continue;
      MessageHeader* answer = icb->answer.get();
      take(answer);
      // The answer is freed as soon as take returns, so take must copy what it wants to keep and
      // hold no pointer into the message. It also runs while the entry is locked.
      QEL_FREEMAIN(answer);
      // The request is removed once its answer is used, so a second collect for the same block
      // finds nothing. The loop must end here, because its next step would read the deleted
      // element.
      QEL_DEL_ICB(own, icb);
      return true;
    }
    return false;
  }

  test::Display display_;
  ConnectionRecord connection_{};
  PanelEventRecord event_{};
};

TEST_F(OnTheDisplay, ClicksAndTheCloseButtonReachTheExitsAndInputWaitsForTheApplication) {
  events_seen.clear();
  Call block = call();
  ASSERT_EQ(QEL_UI_CONNECT(&block, &connection_), rc::ok);
  PanelDescriptor descriptor{};
  GetPanelRecord get{.connection = &connection_, .panel = 110, .descriptor = &descriptor};
  ASSERT_EQ(QEL_UI_GET_PANEL(&block, &get), rc::ok);
  // What comes back with the event is the address of this variable, not the value in it, as the
  // comparison with Far shows.
  std::uint32_t user_data = 0x5150;
  const auto exit_of = [&](std::uint16_t control, std::uint16_t flags) {
    return UserExitRecord{.connection = &connection_,
                          .panel = 110,
                          .control = control,
                          .flags = flags,
                          .exit = reinterpret_cast<void*>(&remember_event),
                          .event_record = &event_,
                          .user_data = &user_data};
  };
  // Control 0 stands for the panel itself, where close_asked is accepted. The same event on entry
  // field 1 is refused below.
  UserExitRecord button = exit_of(2, event::command), panel = exit_of(0, event::close_asked);
  ASSERT_EQ(QEL_UI_SET_USEREXIT(&block, &button), rc::ok);
  ASSERT_EQ(QEL_UI_SET_USEREXIT(&block, &panel), rc::ok);
  UserExitRecord close_on_field = exit_of(1, event::close_asked);
  EXPECT_EQ(QEL_UI_SET_USEREXIT(&block, &close_on_field), msg::event_not_possible);
  DisplayPanelRecord display{.connection = &connection_, .panel = 110};
  ASSERT_EQ(QEL_UI_DISPLAY_PANEL(&block, &display), rc::ok);

  ASSERT_TRUE(display_.xdotool(
      {"search", "--sync", "--onlyvisible", "--name", "Press line", "windowactivate", "--sync"}));
  // The button's middle, from the top left of the panel's inside.
  const auto click_button = [&] {
    // The button spans 90 from x 220, so its middle is 220 + 45 = 265. Its y is counted from the
    // bottom and its middle is 80 + 13 = 93; in a panel 120 high that is 120 - 93 = 27 from the
    // top, as the pointer counts.
    return display_.xdotool({"search", "--onlyvisible", "--name", "Press line", "mousemove", "--window", "%1",
                             "265", "27", "click", "1"});
  };
  ASSERT_TRUE(click_button());
  ASSERT_EQ(take_event(), rc::ok);
  ASSERT_EQ(events_seen.size(), 1U);
  EXPECT_EQ(events_seen[0].kind, event::command);
  EXPECT_EQ(events_seen[0].control, 2);
  EXPECT_EQ(events_seen[0].panel, 110);
  EXPECT_EQ(events_seen[0].user_data, Far<void>(&user_data).value());
  EXPECT_EQ(events_seen[0].uicb, "PRESSUI.NODEA");
  EXPECT_TRUE(display_.screenshot(test::screenshot_directory() / "application_panel.png"));

  // A message waits for the operator. Sent without waiting, its answer is collected later.
  const InsertItem inserts[2] = {{.number = 0, .text = "4711"}, {.number = 12}};
  // The first insert brings a text, the second a number. The record must live until the answer is
  // collected, because the operator's choice is written into it only then.
  DisplayMessageRecord message{
      .connection = &connection_, .number = 140, .panel = 120, .inserts = inserts, .insert_count = 2};
  Call at_once = self.call("PRESSUI.QELNODE", 0);
  // With time-out 0 the call returns at once and the test can go on to play the operator; a
  // waiting call would block the thread that has to press the key.
  ASSERT_EQ(QEL_UI_DISPLAY_MSG(&at_once, &message), rc::sent_without_waiting);
  ASSERT_TRUE(display_.xdotool(
      {"search", "--sync", "--onlyvisible", "--name", "Late press", "windowactivate", "--sync"}));
  EXPECT_TRUE(display_.screenshot(test::screenshot_directory() / "application_message.png"));
  ASSERT_TRUE(display_.xdotool({"key", "alt+c"}));
  // Starts as a failure, so that an answer that never comes cannot pass for rc::ok.
  Result answered = msg::request_failed;
  EXPECT_TRUE(test::eventually([&] {
    return collect(at_once, [&](MessageHeader* answer) {
      answered = answer->MSGRC;
      // Turns the raw answer into message.answer. It has to happen inside the callback, as collect
      // frees the answer right after.
      UI_DISPLAY_MSG_RESPONSE(answer->MSGARCH != 0 ? 1 : 0, answer, &message);
    });
  }));
  EXPECT_EQ(answered, rc::ok);
  EXPECT_EQ(message.answer, 7) << "the second button's answer";
  // The array still has two elements, so the refusal must come from the count alone, before the
  // inserts are read.
  message.insert_count = 10;
  EXPECT_EQ(QEL_UI_DISPLAY_MSG(&block, &message), msg::too_many_inserts);
  // Neither a text nor a number other than 0, so it does not count as an insert although
  // insert_count is 1.
  const InsertItem empty[1] = {{.number = 0}};
  message = {.connection = &connection_, .number = 140, .panel = 120, .inserts = empty, .insert_count = 1};
  EXPECT_EQ(QEL_UI_DISPLAY_MSG(&block, &message), msg::no_inserts);
  message = {.connection = &connection_, .number = 141, .panel = 120};
  EXPECT_EQ(QEL_UI_DISPLAY_MSG(&block, &message), msg::message_missing);
  ASSERT_TRUE(display_.xdotool(
      {"search", "--sync", "--onlyvisible", "--name", "Press line", "windowactivate", "--sync"}));

  // The panel takes no input until the application has dealt with the event.
  ASSERT_TRUE(click_button());
  // The click before this is lost: the panel is still busy with the first event, which was taken
  // but not yet cleared. Only the click after clear_busy comes through, so two clicks add one
  // event, the count is 2 and the queue is empty.
  ASSERT_EQ(act(action::clear_busy), rc::ok);
  ASSERT_TRUE(click_button());
  ASSERT_EQ(take_event(), rc::ok);
  EXPECT_EQ(events_seen.size(), 2U);
  EXPECT_EQ(self.take(no_wait).result, rc::queue_empty);
  ASSERT_EQ(act(action::clear_busy), rc::ok);

  // The close button asks the application, which closes the panel itself.
  ASSERT_TRUE(display_.xdotool({"key", "alt+F4"}));
  ASSERT_EQ(take_event(), rc::ok);
  ASSERT_EQ(events_seen.size(), 3U);
  EXPECT_EQ(events_seen[2].kind, event::close_asked);
  // The window must still be there: the close button only raised the event, and closing is left to
  // the action below.
  EXPECT_TRUE(display_.xdotool({"search", "--onlyvisible", "--name", "Press line"}));
  ASSERT_EQ(act(action::clear_busy), rc::ok);
  ASSERT_EQ(act(action::close), rc::ok);
  // Polled, since the window may leave the display a little after the action has been answered.
  EXPECT_TRUE(test::eventually([&] {
    return !display_.xdotool({"search", "--onlyvisible", "--name", "Press line"});
  }));
  // The panel is gone after the first close, so a second one no longer finds it.
  EXPECT_EQ(act(action::close), msg::bad_panel);
  EXPECT_EQ(QEL_UI_DISCONNECT(&block, &connection_), rc::ok);
}

TEST_F(OnTheDisplay, ADragBetweenContainersBringsItsItemsWhichTheApplicationMovesOrCopies) {
  events_seen.clear();
  items_seen.clear();
  entries_seen.clear();
  Call block = call();
  ASSERT_EQ(QEL_UI_CONNECT(&block, &connection_), rc::ok);
  PanelDescriptor descriptor{};
  GetPanelRecord get{.connection = &connection_, .panel = 130, .descriptor = &descriptor};
  ASSERT_EQ(QEL_UI_GET_PANEL(&block, &get), rc::ok);
  // The exit is set on the container that receives the drop, 20, not on the one the drag starts
  // from.
  UserExitRecord dropped{.connection = &connection_,
                         .panel = 130,
                         .control = 20,
                         .flags = event::items_dropped,
                         .exit = reinterpret_cast<void*>(&remember_event),
                         .event_record = &event_};
  ASSERT_EQ(QEL_UI_SET_USEREXIT(&block, &dropped), rc::ok);
  DisplayPanelRecord display{.connection = &connection_, .panel = 130};
  ASSERT_EQ(QEL_UI_DISPLAY_PANEL(&block, &display), rc::ok);
  ASSERT_TRUE(display_.xdotool(
      {"search", "--sync", "--onlyvisible", "--name", "Stores", "windowactivate", "--sync"}));

  // From a record of the first container, counted from the top left of the panel's inside, to the middle of
  // the second, in steps, so that the toolkit sees a drag.
  const auto drag = [&](const std::string& x, const std::string& y, bool copying) {
    if (!display_.xdotool({"search", "--onlyvisible", "--name", "Stores", "mousemove", "--window", "%1", x, y,
                           "mousedown", "1"}))
      return false;
    if (copying && !display_.xdotool({"keydown", "ctrl"})) return false;
    for (int step = 0; step < 10; ++step) {
      // Ten steps move the pointer by 270 and 50. From x 118 it ends at 388, from x 46 at 316,
      // both within container 20, which reaches from 220 to 410; y goes from 60 to 110, within its
      // 40 to 190 from the top.
      if (!display_.xdotool({"mousemove_relative", "--sync", "27", "5"})) return false;
    }
    const bool dropped = display_.xdotool({"mouseup", "1"});
    // The key is let go before the result of the mouse release is looked at, so a failed release
    // does not leave Ctrl held down for later steps.
    return (!copying || display_.xdotool({"keyup", "ctrl"})) && dropped;
  };
  const auto act_on = [&](EntryActionRecord* entries) {
    PanelActionRecord action{
        .action = action::insert, .connection = &connection_, .panel = 130, .record = entries};
    return QEL_UI_PANEL_ACTION(&block, &action);
  };
  const auto text_of = [&](ControlId control, std::uint16_t item) -> std::string {
    ActionRecord query{.control = control, .items = {item, 0}, .kind = value_kind::text};
    PanelActionRecord action{
        .action = action::query, .connection = &connection_, .panel = 130, .record = &query};
    // A query that fails gives a text that no entry has, so a test can compare a missing item like
    // a present one.
    if (QEL_UI_PANEL_ACTION(&block, &action) != rc::ok) return "(none)";
    const std::string text = static_cast<const TextItemRecord*>(query.value.get())->text.get();
    // The queried value is the caller's to free, so the text is copied out first.
    std::free(query.value.get());
    return text;
  };

  // With Ctrl held the record is copied, and the copy gets an id of its own.
  ASSERT_TRUE(drag("118", "60", true));
  ASSERT_EQ(take_event(), rc::ok);
  ASSERT_EQ(items_seen.size(), 1U);
  EXPECT_EQ(events_seen[0].kind, event::items_dropped);
  EXPECT_EQ(events_seen[0].control, 20);
  FieldList copied = items_seen[0];
  EXPECT_EQ(copied.count, 1);
  EXPECT_EQ(copied.mode, item_mode::copy);
  EXPECT_EQ(copied.source_panel, 130);
  EXPECT_EQ(copied.source_word, 19);
  EXPECT_EQ(copied.source_handle, connection_.handle);
  EXPECT_EQ(copied.source_sender, "TESTER.NODEA");
  ASSERT_EQ(entries_seen[0].size(), 1U);
  // The first word is the item's id in the receiving container, the second its id in the source.
  // For the copy they differ, a new id above 30000 against 1902; for the move below both are 1901.
  const std::uint16_t copy_id = entries_seen[0][0].words[0];
  EXPECT_GT(copy_id, 30000);
  EXPECT_EQ(entries_seen[0][0].words[1], 1902);
  // The toolkit left the records as they were: the application copies or moves them.
  EXPECT_EQ(text_of(20, copy_id), "(none)");
  // The pointer copied from the event is no longer valid, so the list is pointed at the saved
  // entries before it goes back to the library.
  copied.entries = entries_seen[0].data();
  EntryActionRecord copy{.control = 20, .kind = entry_kind::field_list, .entries = &copied};
  ASSERT_EQ(act_on(&copy), rc::ok);
  EXPECT_EQ(text_of(20, copy_id), "Valve");
  EXPECT_EQ(text_of(19, 1902), "Valve");
  // The drop left the panel busy, and without this the second drag would bring no event.
  PanelActionRecord free_again{.action = action::clear_busy, .connection = &connection_, .panel = 130};
  ASSERT_EQ(QEL_UI_PANEL_ACTION(&block, &free_again), rc::ok);

  // Without it, the record moves and keeps its id.
  ASSERT_TRUE(drag("46", "60", false));
  ASSERT_EQ(take_event(), rc::ok);
  ASSERT_EQ(items_seen.size(), 2U);
  FieldList moved = items_seen[1];
  EXPECT_EQ(moved.mode, item_mode::move);
  ASSERT_EQ(entries_seen[1].size(), 1U);
  EXPECT_EQ(entries_seen[1][0].words[0], 1901);
  EXPECT_EQ(entries_seen[1][0].words[1], 1901);
  moved.entries = entries_seen[1].data();
  EntryActionRecord move{.control = 20, .kind = entry_kind::field_list, .entries = &moved};
  ASSERT_EQ(act_on(&move), rc::ok);
  EXPECT_EQ(text_of(20, 1901), "Pump");
  EXPECT_EQ(text_of(19, 1901), "(none)");
  EXPECT_TRUE(display_.screenshot(test::screenshot_directory() / "application_containers.png"));

  EXPECT_EQ(QEL_UI_DISCONNECT(&block, &connection_), rc::ok);
}

TEST_F(OnTheDisplay, WaitingAlertsShowOnThePanelsAndTheOperatorsChoiceReachesTheirOwner) {
  alert_actions_seen.clear();
  Call block = call();
  ASSERT_EQ(connect_and_show(block, connection_, 150), rc::ok);
  ASSERT_TRUE(display_.xdotool(
      {"search", "--sync", "--onlyvisible", "--name", "Shift log", "windowactivate", "--sync"}));

  // The node shows a message as well: it waits for the operator, so the request is sent without waiting.
  const InsertItem inserts[4] = {
      {.text = "TST0001E"}, {.text = "12-28-26"}, {.text = "15:04:05"}, {.text = "PRESS.NODE1"}};
  AlertActionRecord chosen{};
  AlertIndicationRecord indication{.kind = 1,
                                   .connection = &connection_,
                                   .exits = {reinterpret_cast<void*>(&remember_first_choice),
                                             reinterpret_cast<void*>(&remember_second_choice)},
                                   .insert_count = 4,
                                   .action_record = &chosen,
                                   .inserts = inserts};
  Call at_once = self.call("PRESSUI.QELNODE", 0);
  ASSERT_EQ(QEL_UI_ALERT_IND(&at_once, &indication), rc::sent_without_waiting);
  ASSERT_TRUE(display_.xdotool(
      {"search", "--sync", "--onlyvisible", "--name", "Alerts waiting", "windowactivate", "--sync"}));
  EXPECT_TRUE(display_.screenshot(test::screenshot_directory() / "alert_message.png"));
  // A request that comes while the message is up waits for the operator's answer.
  Call waiting = self.call("PRESSUI.QELNODE", 0);
  PanelActionRecord clear{.action = action::clear_busy, .connection = &connection_, .panel = 150};
  ASSERT_EQ(QEL_UI_PANEL_ACTION(&waiting, &clear), rc::sent_without_waiting);
  Result cleared = msg::request_failed;
  const auto collect_clear = [&] {
    return collect(waiting, [&](MessageHeader* answer) { cleared = answer->MSGRC; });
  };
  // Tried once, without polling: an answer that had already come would be collected here and fail
  // the check.
  EXPECT_FALSE(collect_clear()) << "answered while the message is up";
  ASSERT_TRUE(display_.xdotool({"key", "alt+s"}));
  Result answered = msg::request_failed;
  EXPECT_TRUE(test::eventually(
      [&] { return collect(at_once, [&](MessageHeader* answer) { answered = answer->MSGRC; }); }));
  EXPECT_EQ(answered, rc::ok);
  // Once the operator has answered the message, the held request is carried out and gets its own
  // answer.
  EXPECT_TRUE(test::eventually(collect_clear));
  EXPECT_EQ(cleared, rc::ok);
  // The choice arrives as a message of its own, apart from the answer to the indication, and the
  // exit runs only when that message is handed to the library.
  ASSERT_EQ(take_alert_action(), rc::ok);
  ASSERT_EQ(alert_actions_seen.size(), 1U);
  EXPECT_EQ(alert_actions_seen[0].first, 2) << "the second exit, for the message";
  EXPECT_EQ(alert_actions_seen[0].second.action, 2);
  EXPECT_EQ(alert_actions_seen[0].second.second_word, 255);
  EXPECT_EQ(alert_actions_seen[0].second.connection, Far<ConnectionRecord>(&connection_).value());
  EXPECT_EQ(alert_actions_seen[0].second.uicb, "PRESSUI.NODEA");

  // The picture beside the system menu, at the panel's top left, is the way to the alerts too.
  ASSERT_TRUE(display_.xdotool(
      {"search", "--sync", "--onlyvisible", "--name", "Shift log", "windowactivate", "--sync"}));
  EXPECT_TRUE(display_.screenshot(test::screenshot_directory() / "alert_indicator.png"));
  ASSERT_TRUE(display_.xdotool({"search", "--onlyvisible", "--name", "Shift log", "mousemove", "--window",
                                "%1", "42", "12", "click", "1"}));
  ASSERT_EQ(take_alert_action(), rc::ok);
  ASSERT_EQ(alert_actions_seen.size(), 2U);
  // The picture leads to the first exit with action 1 and second word 0, where the message's
  // button led to the second exit with action 2 and 255.
  EXPECT_EQ(alert_actions_seen[1].first, 1);
  EXPECT_EQ(alert_actions_seen[1].second.action, 1);
  EXPECT_EQ(alert_actions_seen[1].second.second_word, 0);

  // Another kind is refused; the owner takes the indication back, and then nothing is indicated.
  indication.kind = 2;
  EXPECT_EQ(QEL_UI_ALERT_IND(&block, &indication), msg::bad_indication);
  // Kind 0 takes the indication back. It is sent twice to show that taking back when nothing is
  // indicated succeeds too.
  indication.kind = 0;
  indication.insert_count = 0;
  indication.inserts = nullptr;
  EXPECT_EQ(QEL_UI_ALERT_IND(&block, &indication), rc::ok);
  EXPECT_EQ(QEL_UI_ALERT_IND(&block, &indication), rc::ok);

  // Stopped while its message is up, the UI resource ends and acknowledges the stop; the message's answer
  // is then 0, which asks for nothing.
  indication.kind = 1;
  Call again = self.call("PRESSUI.QELNODE", 0);
  ASSERT_EQ(QEL_UI_ALERT_IND(&again, &indication), rc::sent_without_waiting);
  ASSERT_TRUE(display_.xdotool({"search", "--sync", "--onlyvisible", "--name", "Alerts waiting"}));
  // The request in again is still open at this point. It must be answered although the resource
  // that shows the message ends.
  EXPECT_EQ(self.stop_resource("QELUIR00.QELNODE", test::patience), rc::ok);
  EXPECT_TRUE(test::wait_until_ended("QELUIR00"));
  answered = msg::request_failed;
  EXPECT_TRUE(test::eventually(
      [&] { return collect(again, [&](MessageHeader* answer) { answered = answer->MSGRC; }); }));
  EXPECT_EQ(answered, rc::ok);
  EXPECT_EQ(self.take(no_wait).result, rc::queue_empty) << "no alert action";
}

// Two applications, each with a panel: alerts that one of them indicates show on both panels, and the one
// that ends takes only its own windows with it.
TEST_F(OnTheDisplay, AlertsShowOnEveryApplicationsPanelAndAnApplicationThatEndsTakesOnlyItsOwnWindows) {
  alert_actions_seen.clear();
  Call block = call();
  ASSERT_EQ(connect_and_show(block, connection_, 150), rc::ok);

  test::Signal shown;
  // The other application opens its own resource and keeps its own connection, so its panel
  // belongs to OTHER. An assertion that fails in here returns before the signal is posted, so the
  // wait below does not succeed on a panel that was never shown.
  test::Child other = node.run([&shown] {
    Resource own;
    ASSERT_EQ(own.open("OTHER"), rc::ok);
    Call block = own.call("PRESSUI.QELNODE", test::patience);
    ConnectionRecord connection{};
    ASSERT_EQ(connect_and_show(block, connection, 160), rc::ok);
    shown.post();
    // Keeps the resource and its panel alive until the test kills it; returning would end the
    // application too early.
    test::wait_to_be_killed();
  });
  ASSERT_TRUE(shown.wait());
  // Beside the first, so that both are seen.
  ASSERT_TRUE(display_.xdotool(
      {"search", "--sync", "--onlyvisible", "--name", "Second shift", "windowmove", "--sync", "100", "100"}));

  // The message answered with its second button asks for nothing.
  AlertActionRecord chosen{};
  AlertIndicationRecord indication{.kind = 1,
                                   .connection = &connection_,
                                   .exits = {reinterpret_cast<void*>(&remember_first_choice),
                                             reinterpret_cast<void*>(&remember_second_choice)},
                                   .action_record = &chosen};
  Call at_once = self.call("PRESSUI.QELNODE", 0);
  ASSERT_EQ(QEL_UI_ALERT_IND(&at_once, &indication), rc::sent_without_waiting);
  ASSERT_TRUE(display_.xdotool(
      {"search", "--sync", "--onlyvisible", "--name", "Alerts waiting", "windowactivate", "--sync"}));
  ASSERT_TRUE(display_.xdotool({"key", "alt+l"}));
  Result answered = msg::request_failed;
  EXPECT_TRUE(test::eventually(
      [&] { return collect(at_once, [&](MessageHeader* answer) { answered = answer->MSGRC; }); }));
  EXPECT_EQ(answered, rc::ok);
  EXPECT_EQ(self.take(no_wait).result, rc::queue_empty) << "no alert action";
  EXPECT_TRUE(display_.screenshot(test::screenshot_directory() / "alert_two_applications.png"));

  // The application is ended without a disconnect, so the UI has to notice by itself and remove
  // the panel.
  test::kill_resource("OTHER");
  EXPECT_TRUE(test::eventually([&] {
    return !display_.xdotool({"search", "--onlyvisible", "--name", "Second shift"});
  })) << "the panel of the application that ended is gone";
  EXPECT_TRUE(test::eventually([&] {
    for (const LogRecord& record : test::logged(self, msg::application_ended)) {
      // The text is read by its size, not up to a terminating zero. The name is looked for because
      // the message number alone does not tell which application ended.
      if (std::string_view(record.text.data(), record.text.size()).find("OTHER") != std::string_view::npos)
        return true;
    }
    return false;
  }));
  // The owner's indication and its panel are as they were.
  ASSERT_TRUE(display_.xdotool({"search", "--onlyvisible", "--name", "Shift log", "mousemove", "--window",
                                "%1", "42", "12", "click", "1"}));
  ASSERT_EQ(take_alert_action(), rc::ok);
  // The count is 1 because the message's second button brought no action; this one comes from the
  // click on the picture.
  ASSERT_EQ(alert_actions_seen.size(), 1U);
  EXPECT_EQ(alert_actions_seen[0].second.action, 1);
  EXPECT_EQ(QEL_UI_DISCONNECT(&block, &connection_), rc::ok);
}

}  // namespace
}  // namespace qel::ui
