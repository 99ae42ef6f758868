// The queue screens as an operator meets them.
#include "qel/queues.h"
#include "queues/qelsurd0/panels.h"
#include "queues/qeltqur0/panel.h"
#include "tests/session/session.h"

namespace qel::queues {
namespace {

class QueueScreens : public test::NodeTest {};

TEST_F(QueueScreens, AnOperatorEditsRecordsFreesOneThatIsHeldAndEmptiesTheQueue) {
  test::Session session;
  ASSERT_TRUE(session.go_to(selection_view, "Views of this queue"));
  ASSERT_TRUE(session.fill_in("Queue . .", "stock.qelnode"));
  session.press({"F2"});
  ASSERT_TRUE(session.shows("   STOCK\n"));
  session.press({"F5"});
  ASSERT_TRUE(session.fill_in("Part number . .", "bolt"));
  ASSERT_TRUE(session.fill_in("Quantity  .", "12"));
  session.command("%ADD");
  ASSERT_TRUE(session.shows("The record was stored"));
  ASSERT_TRUE(session.fill_in("Key value", "bolt"));
  ASSERT_TRUE(session.fill_in("Quantity  .", "99"));
  session.press({"F2"});
  ASSERT_TRUE(session.shows_message(rc::item_read));
  EXPECT_TRUE(session.line_with("Quantity  .").ends_with("12"));
  ASSERT_TRUE(session.fill_in("Quantity  .", "13"));
  session.command("%CHANGE");
  ASSERT_TRUE(session.shows_message(rc::item_changed));

  OpenQueue program(self.name(), "STOCK.QELNODE");
  Text<50> part;
  ASSERT_EQ(program.read_for_update(bytes_of(Text<10>("BOLT")), writable_bytes_of(part)), rc::ok);
  session.press({"F2"});
  ASSERT_TRUE(session.shows_message(rc::element_held));

  ASSERT_TRUE(session.go_to("QELTQUV0", "Handle"));
  ASSERT_TRUE(session.fill_in("Queue . .", "stock.qelnode"));
  session.press({"F2"});
  ASSERT_TRUE(session.shows_message(msg::users_listed));
  session.press({"Tab"});
  ASSERT_TRUE(session.cursor_on("TESTER.NODEA"));
  session.press({"F5"});
  ASSERT_TRUE(session.shows_message(msg::user_marked));
  session.command("%CLOSETM");
  ASSERT_TRUE(session.shows_message(msg::users_closed));

  ASSERT_TRUE(session.go_to("STOCK", "Key value"));
  ASSERT_TRUE(session.fill_in("Key value", "bolt"));
  ASSERT_TRUE(session.fill_in("Queue . . .", "stock.qelnode"));
  session.command("%ERASE");
  ASSERT_TRUE(session.confirm());
  ASSERT_TRUE(session.shows_message(rc::item_erased));

  ASSERT_TRUE(session.go_to(reset_view, "erases every record"));
  ASSERT_TRUE(session.fill_in("Queue . .", "stock.qelnode"));
  session.command("%RESET");
  EXPECT_TRUE(session.shows_message(msg::queue_was_reset));
}

}  // namespace
}  // namespace qel::queues
