/*
 * Runs the shared lists through one started link: the link is added, found and removed, then
 * sessions are looked up by name and tag, and messages are queued on one of them. The sessions are
 * built by hand, so that each differs from the others in what a lookup must notice.
 */
#include "tests/node/node.h"
#include "transport/common/lists.h"

namespace qel::transport {
namespace {

class Lists : public test::NodeTest {
  void prepare() override {
    node.define(
        "[[program]]\nname = 'TESTER'\nprogram = 'puppet'\n[[adapter]]\nname = 'LINK'\nowner = 'TESTER'");
  }
};

TEST_F(Lists, SessionsAreFoundByTheNamesThatApplyAndKeepTheirMessagesInOrder) {
  DirectoryEntry* block = test::find_resource("LINK");
  ASSERT_EQ(QEL_START_CB(block, nullptr), rc::ok);
  Link& link = *block->live<Link>();
  ASSERT_EQ(tp_link_add(link), rc::ok);
  EXPECT_EQ(tp_link_find(self.entry(), link.number), block);
  EXPECT_EQ(tp_link_remove(link), rc::ok);
  EXPECT_EQ(tp_link_remove(link), rc::not_listed);

  using enum SessionBit;
  Session early{.flags = established, .local = "A", .remote = "B", .last_use = 5};
  Session tagged{.flags = established, .local = "A", .remote = "B", .last_use = 5, .tag = 7};
  Session ending{.flags = {established, closing}, .local = "A", .remote = "C", .last_use = 1};
  // Once taken over, a session answers to its next names: A and E find it, A and D no longer do.
  Session passing{
      .flags = {closing, taken_over}, .local = "A", .remote = "D", .next_local = "A", .next_remote = "E"};
  for (Session* session : {&early, &tagged, &ending, &passing}) tp_session_add(*session, link);
  EXPECT_EQ(tp_session_find(link, "A", "B"), &early);
  EXPECT_EQ(tp_session_find(link, "A", "B", 7), &tagged);
  EXPECT_EQ(tp_session_find(link, "A", "C"), nullptr);
  EXPECT_EQ(tp_session_find(link, "A", "D"), nullptr);
  EXPECT_EQ(tp_session_find(link, "A", "E"), &passing);
  // The closing session has the lowest last use, 1, but is passed over. The two at 5 tie, and the
  // one added first is expected.
  EXPECT_EQ(tp_session_oldest(link), &early);

  for (const std::size_t length : {1, 2, 3}) {
    Message message = new_message(MessageType::data, self.name(), self.name(), length);
    ASSERT_EQ(tp_queue_put(message, early, link), rc::ok);
  }
  EXPECT_EQ(tp_queue_take(early, link)->data().size(), 1U);
  EXPECT_EQ(tp_queue_take(early, link)->data().size(), 2U);
  // The message of length 3 is still queued here, so the null that follows shows that removal
  // empties the session's queue.
  EXPECT_EQ(tp_session_remove(early, link), rc::ok);
  EXPECT_EQ(tp_queue_take(early, link), nullptr);
  EXPECT_EQ(tp_session_remove(early, link), rc::not_listed);
  QEL_PURGE_CB(block);
}

}  // namespace
}  // namespace qel::transport
