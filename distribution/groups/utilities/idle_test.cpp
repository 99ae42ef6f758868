// The idle ends of the group utilities, which take their full time: this test waits for them.
#include "distribution/groups/utilities/group_utility.h"
#include "distribution/groups/utilities/table_utility.h"
#include "tests/node/screen_user.h"

namespace qel::groups {
namespace {

class IdleEnds : public test::NodeTest {
 protected:
  void prepare() override { other.start(); }

  static bool ends_when_idle(std::string_view utility) {
    bool ended = false;
    for (int waited = 0; !ended && waited * test::patience < 2 * usual_idle_time; ++waited)
      ended = test::wait_until_ended(utility);
    return ended;
  }

  test::Node other{"NODEB"};
};

// Without input, the table utility ends after its idle time, and so does the group utility once its last
// session has left; the group utility of NODEB, which a session still uses, goes on although it has been
// idle for longer.
TEST_F(IdleEnds, TheUtilitiesEndWhenIdleButTheGroupUtilityNotWhileASessionUsesIt) {
  test::Signal used, looked;
  test::Child session = other.run([&] {
    Resource console;
    ASSERT_EQ(console.open("WATCHER"), rc::ok);
    test::ScreenUser<GroupPanel> user(console, "QELDGMU0.QELNODE", screen::view::QELDGV01);
    EXPECT_EQ(user.send(""), rc::ok);
    used.post();
    bool told = false;
    for (int waited = 0; !told && waited * test::patience < 3 * usual_idle_time; ++waited)
      told = looked.wait();
    EXPECT_TRUE(told);
    EXPECT_NE(test::process_of("QELDGMU0"), 0) << "a session uses it";
    user.leave();
  });
  ASSERT_TRUE(used.wait());

  test::ScreenUser<GroupPanel> groups(self, "QELDGMU0.QELNODE", screen::view::QELDGV01);
  EXPECT_EQ(groups.send(""), rc::ok);
  groups.leave();
  test::ScreenUser<TablePanel> table(self, "QELDTMU0.QELNODE", screen::view::QELDTV01);
  EXPECT_EQ(table.send(""), rc::ok);
  EXPECT_NE(test::process_of("QELDGMU0"), 0);
  EXPECT_NE(test::process_of("QELDTMU0"), 0);
  // The table utility ends whether a session shows its view or not.
  EXPECT_TRUE(ends_when_idle("QELDTMU0"));
  EXPECT_TRUE(ends_when_idle("QELDGMU0"));
  looked.post();
  EXPECT_TRUE(session.passed());
}

}  // namespace
}  // namespace qel::groups
