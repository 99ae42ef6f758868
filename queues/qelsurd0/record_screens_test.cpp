#include "operator/definitions/records.h"
#include "qel/nls.h"
#include "qel/queue_setup.h"
#include "qel/queues.h"
#include "queues/qelsurd0/panels.h"
#include "tests/node/screen_user.h"

namespace qel::queues {
namespace {

constexpr std::string_view utility = "QELSURD0.QELNODE", stock = "STOCK.QELNODE";

struct Part {
  Text<10> number;
  Text<30> name;
  Text<8> bin;
  U16 quantity;
};

struct PartPanel {
  MaintenancePanel fixed;
  Part part;
};

class PartsUser : public test::ScreenUser<PartPanel> {
 public:
  PartsUser(const Resource& session, std::string_view queue = stock, std::string_view options = "MAINTSCR")
      : ScreenUser(session, utility, "STOCK") {
    header.SDBUOPT = options;
    EXPECT_EQ(enter(), rc::ok);
    panel.fixed.choice.queue = queue;
  }

  Result add(const Part& part) {
    panel.part = part;
    return send("%ADD");
  }

  Result on(std::string_view key, std::string_view command, std::string_view key_name = "") {
    panel.fixed.choice.key_name = key_name;
    panel.fixed.choice.key = key;
    return send(command);
  }

  // The part number that comes next, or the message.
  std::string next() {
    const Result message = send("%GETNEXT");
    return message == rc::item_read ? panel.part.number.str() : std::to_string(message);
  }
};

class RecordScreens : public test::NodeTest {
 protected:
  Result hold(const Text<10>& number, Part& part) const {
    return OpenQueue(self.name(), stock).read_for_update(bytes_of(number), writable_bytes_of(part));
  }

  bool comes_free(const Text<10>& number) const {
    Part part;
    return test::eventually([&] { return hold(number, part) == rc::ok; });
  }
};

TEST_F(RecordScreens, RecordsAreAddedReadChangedAndErased) {
  PartsUser user(self);
  for (const Part& part : {Part{"NUT", "", "B1", 1}, Part{"BOLT", "", "B1", 2}, Part{"PIN", "", "B2", 3}}) {
    EXPECT_EQ(user.add(part), rc::item_added);
  }
  EXPECT_EQ(user.send("%ADD"), rc::key_exists);

  Part stored;
  EXPECT_EQ(user.on("BOLT", "%INQUIRE"), rc::item_read);
  EXPECT_EQ(user.panel.part.quantity, 2);
  EXPECT_EQ(hold("BOLT", stored), rc::element_held);
  user.panel.part.quantity = 20;
  EXPECT_EQ(user.send("%CHANGE"), rc::item_changed);
  EXPECT_EQ(hold("BOLT", stored), rc::ok);
  EXPECT_EQ(stored.quantity, 20);

  for (const char* expected : {"BOLT", "NUT", "PIN", "407"}) EXPECT_EQ(user.next(), expected);
  EXPECT_EQ(user.on("B1", "%GETNEXT", "BIN"), rc::item_read);
  EXPECT_EQ(user.next(), "NUT");
  user.panel.part.quantity = 10;
  EXPECT_EQ(user.send("%CHANGE"), rc::item_changed) << "the second of those in its bin";
  EXPECT_EQ(user.next(), "407");

  EXPECT_EQ(user.send("%ERASE"), msg::erase_needs_primary_key);
  EXPECT_EQ(user.on("B1", "%INQUIRE", "SHELF"), rc::no_such_index);
  EXPECT_EQ(user.on("PIN", "%ERASE"), rc::item_erased);
  EXPECT_EQ(user.send("%INQUIRE"), rc::no_such_key);
  EXPECT_EQ(user.send("%LIST"), rc::function_not_valid);
  for (const auto& [queue, message] :
       {std::pair{"NONE.QELNODE", rc::queue_not_defined}, {"", rc::invalid_name}}) {
    user.panel.fixed.choice.queue = queue;
    EXPECT_EQ(user.send("%INQUIRE"), message);
  }
}

TEST_F(RecordScreens, AHeldRecordComesFreeWhenItsSessionLeavesOrIsKilled) {
  PartsUser user(self);
  ASSERT_EQ(user.add({"NUT"}), rc::item_added);
  ASSERT_EQ(user.on("NUT", "%INQUIRE"), rc::item_read);
  user.leave();
  EXPECT_TRUE(comes_free("NUT"));

  test::Signal holding;
  test::Child other = node.run([&] {
    Resource session;
    ASSERT_EQ(session.open("OTHER"), rc::ok);
    ASSERT_EQ(PartsUser(session).on("NUT", "%INQUIRE"), rc::item_read);
    holding.post();
    test::wait_to_be_killed();
  });
  ASSERT_TRUE(holding.wait());
  EXPECT_EQ(PartsUser(self).on("NUT", "%INQUIRE"), rc::element_held);
  other.kill();
  EXPECT_TRUE(comes_free("NUT"));
}

TEST_F(RecordScreens, EntriesOfAPlainQueueGoByNumber) {
  node.define("[[queue]]\nname = 'LINE'\nelements = 5\nelement_size = 50");
  PartsUser user(self, "LINE.QELNODE");
  for (const char* number : {"C", "B", "A"}) EXPECT_EQ(user.add({number}), rc::item_added);
  for (const char* expected : {"C", "B", "A", "407"}) EXPECT_EQ(user.next(), expected);
  EXPECT_EQ(user.panel.fixed.choice.key, "3");
  for (const char* number : {"0", "6", " 1", "1X", "-1", ""}) {
    EXPECT_EQ(user.on(number, "%INQUIRE"), msg::bad_entry_number) << number;
  }
  EXPECT_EQ(user.on("1", "%CHANGE"), msg::entries_cannot_change);
  EXPECT_EQ(user.on("1", "%ERASE"), rc::item_erased);
  EXPECT_EQ(user.send("%INQUIRE"), rc::item_read);
  EXPECT_EQ(user.panel.part.number, "B");

  OpenQueue program(self.name(), "LINE.QELNODE");
  EXPECT_EQ(program.append(text_bytes("D")), rc::queue_busy);
  user.leave();
  EXPECT_TRUE(test::eventually([&] { return program.append(text_bytes("D")) == rc::ok; }));

  test::ScreenUser<ResetPanel> reset(self, utility, reset_view);
  ASSERT_EQ(reset.enter(), rc::ok);
  reset.panel.RESNAME = "LINE.QELNODE";
  EXPECT_EQ(reset.send("%RESET"), msg::queue_was_reset);
  Part first;
  EXPECT_EQ(program.take_first(writable_bytes_of(first)), rc::end_of_queue);
}

TEST_F(RecordScreens, EnterAndEscTurnThePagesOfAViewThatHasSeveral) {
  PartsUser user(self, stock, "MAINTSC1");
  EXPECT_FALSE(user.panel.fixed.flags.has(PanelFlag::enter_stays_in_session));
  const struct {
    const char* from;
    std::int16_t key;
    Result message;
    const char* to;
  } turns[] = {{"STOCKPG0", screen_key::escape, rc::no_previous_page, "STOCKPG0"},
               {"STOCKPG0", screen_key::enter, rc::ok, "STOCKPG1"},
               {"STOCKPG1", screen_key::escape, rc::ok, "STOCKPG0"},
               {"STOCK", screen_key::enter, rc::function_not_valid, "STOCK"},
               {"STOCKPG1", screen_key::enter, rc::ok, "STOCKPG1"}};
  for (const auto& turn : turns) {
    EXPECT_FALSE(user.panel.fixed.flags.has(PanelFlag::stack_once));
    user.header.SDBPTBL = turn.from;
    EXPECT_EQ(user.send("", turn.key), turn.message);
    EXPECT_EQ(user.answered.SDBPTBL, turn.to);
  }
  EXPECT_TRUE(user.panel.fixed.flags.has(PanelFlag::stack_once));
}

TEST_F(RecordScreens, TheViewsOfAQueueAreListedAndOneIsOpenedOnThatQueue) {
  OpenQueue views(self.name(), "QELOIFV0.QELNODE");
  for (int i = 100; i < 200; ++i) {
    const definitions::ViewRecord view{.name = "V" + std::to_string(i), .resource = "MANY.QELNODE"};
    ASSERT_EQ(views.add(bytes_of(view)), rc::ok);
  }
  test::ScreenUser<SelectionPanel> user(self, utility, selection_view);
  ASSERT_EQ(user.enter(), rc::ok);
  user.panel.RESNAME = "MANY.QELNODE";
  EXPECT_EQ(user.send("%LIST"), msg::view_list_full);
  user.header.SDBCFLD = "AVIEWS";
  user.header.SDBCROW = 3;
  user.panel.AVIEWS.scroll.first_line = 90;
  EXPECT_EQ(user.send("%DISPLAY"), rc::ok);
  EXPECT_EQ(user.answered.SDBVIEW, "V193");

  user.header.SDBCFLD = "RESNAME";
  user.panel.RESNAME = "NONE.QELNODE";
  EXPECT_EQ(user.send("%LIST"), rc::no_view_found);
  EXPECT_EQ(user.send("%ADD"), rc::function_not_valid);
  EXPECT_EQ(user.send("", screen_key::escape), rc::ok);
  user.panel = {.RESNAME = stock, .VIEWNAME = "NOVIEW"};
  EXPECT_EQ(user.send("%DISPLAY"), rc::item_not_found);
  user.panel.VIEWNAME = "";
  EXPECT_EQ(user.send("%LIST"), rc::ok);
  EXPECT_EQ(user.send("%DISPLAY"), rc::ok);
  EXPECT_EQ(user.answered.SDBVIEW, "STOCK");
  EXPECT_EQ(user.answered.SDBPDLEN, 0U);

  test::ScreenUser<PartPanel> opened(self, utility, "STOCK");
  opened.header.SDBUOPT = "MAINTSCR";
  EXPECT_EQ(opened.enter(), rc::ok);
  EXPECT_EQ(opened.panel.fixed.choice.queue, stock);

  EXPECT_EQ(test::ScreenUser<ResetPanel>(self, utility, selection_view).send("%LIST"), rc::bad_argument);
  EXPECT_EQ(test::ScreenUser<ResetPanel>(self, utility, "V100").enter(), msg::not_a_record_view);
}

}  // namespace
}  // namespace qel::queues
