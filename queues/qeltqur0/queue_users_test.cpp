#include <deque>

#include "qel/nls.h"
#include "qel/queues.h"
#include "queues/qeltqur0/panel.h"
#include "tests/node/screen_user.h"

namespace qel::queues {
namespace {

constexpr std::string_view stock = "STOCK.QELNODE";
const Text<10> bolt = "BOLT";

class QueueUsers : public test::NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    ASSERT_EQ(user.enter(), rc::ok);
    user.panel.queue = stock;
  }

  void TearDown() override {
    handles.clear();
    NodeTest::TearDown();
  }

  OpenQueue& open() { return handles.emplace_back(self.name(), stock); }

  static Result hold_bolt(OpenQueue& queue) {
    Text<50> part;
    return queue.read_for_update(bytes_of(bolt), writable_bytes_of(part));
  }

  Result mark(std::size_t line) {
    user.header.SDBCFLD = "RSNAME" + std::to_string(line);
    return user.send("%MARKITM");
  }

  // Its mark, lock type and error.
  std::string shown(std::size_t line) const {
    return user.panel.marks[line].str() + user.panel.lock_types[line].str() + user.panel.errors[line].str();
  }

  test::ScreenUser<UserPanel> user{self, "QELTQUR0.QELNODE", "QELTQUV0"};
  std::deque<OpenQueue> handles;
};

TEST_F(QueueUsers, ARecordThatIsNotLetGoIsFreedByTheOperatorOrByItsHoldersDeath) {
  OpenQueue& other = open();
  ASSERT_EQ(other.add(bytes_of(bolt)), rc::ok);
  test::Signal holding;
  const auto start_holder = [&](std::string_view name) {
    return node.run([&, name] {
      Resource program;
      ASSERT_EQ(program.open(name), rc::ok);
      OpenQueue queue(program.name(), stock);
      ASSERT_EQ(hold_bolt(queue), rc::ok);
      holding.post();
      test::wait_to_be_killed();
    });
  };
  const test::Child stubborn = start_holder("STUBBORN");
  ASSERT_TRUE(holding.wait());
  EXPECT_EQ(hold_bolt(other), rc::element_held);

  EXPECT_EQ(user.send("%LISTUAB"), msg::users_listed);
  EXPECT_EQ(user.panel.resources[1], "STUBBORN.NODEA");
  EXPECT_EQ(user.panel.nodes[1], "NODEA");
  EXPECT_EQ(user.panel.state, "10");
  EXPECT_EQ(mark(1), msg::user_marked);
  EXPECT_EQ(shown(1), ">2");
  EXPECT_EQ(user.send("%CLOSETM"), msg::users_closed);
  EXPECT_EQ(shown(1), "*5");
  EXPECT_EQ(hold_bolt(other), rc::ok);
  EXPECT_EQ(other.release(), rc::ok);

  test::Child doomed = start_holder("DOOMED");
  ASSERT_TRUE(holding.wait());
  EXPECT_EQ(hold_bolt(other), rc::element_held);
  doomed.kill();
  EXPECT_TRUE(test::eventually([&] { return hold_bolt(other) == rc::ok; }));
}

TEST_F(QueueUsers, MarksLastAcrossPagesAndEachLineShowsItsOwnOutcome) {
  for (int i = 0; i < 8; ++i) open();
  ASSERT_EQ(handles[7].lock(), rc::ok);
  ASSERT_EQ(user.send("%LISTUAB"), msg::users_listed);
  EXPECT_EQ(user.panel.state, "11");
  EXPECT_EQ(user.send("%UNLOCKT"), msg::no_user_marked);
  for (const std::size_t line : {0, 1, 2}) EXPECT_EQ(mark(line), msg::user_marked);
  EXPECT_EQ(mark(2), msg::user_unmarked);

  for (int i = 0; i < 2; ++i) EXPECT_EQ(user.send("%FORWARD"), rc::ok);
  EXPECT_EQ(std::stoul(user.panel.handles[1].str(), nullptr, 16), handles[7].handle());
  EXPECT_EQ(mark(2), rc::cursor_not_on_a_line);
  EXPECT_EQ(mark(1), msg::user_marked);
  handles[1].close();
  EXPECT_EQ(user.send("%UNLOCKT"), msg::users_not_all_unlocked);
  EXPECT_EQ(shown(1), "*1");
  EXPECT_EQ(handles[0].add(bytes_of(bolt)), rc::ok);

  EXPECT_EQ(user.send("%BACKWAR"), rc::ok);
  EXPECT_EQ(shown(0), "?1VOM0482");
  EXPECT_EQ(shown(1), "?5VOM0483");
  EXPECT_EQ(user.send("%UNMARKT"), msg::user_marks_cleared);
  EXPECT_EQ(shown(0) + shown(2), "1VOM04821");
}

TEST_F(QueueUsers, ListsFromBeforeARestartOfTheUtilityAreNotFollowed) {
  open();
  ASSERT_EQ(user.send("%LISTUAB"), msg::users_listed);
  ASSERT_EQ(mark(0), msg::user_marked);
  test::kill_resource("QELTQUR0");
  EXPECT_EQ(user.send("%CLOSETM"), msg::users_not_listed_yet);
  EXPECT_TRUE(user.panel.resources[0].blank());
  EXPECT_EQ(user.send("%LISTUAB"), msg::users_listed);

  EXPECT_EQ(user.send("%OTHER"), rc::command_not_known);
  user.panel.queue = "NO SUCH NAME";
  EXPECT_EQ(user.send("%LISTUAB"), rc::invalid_name);
}

}  // namespace
}  // namespace qel::queues
