// A connection's send queue, with messages in core memory.
#include "transport/qeldnr00/send_queue.h"

#include <gmock/gmock.h>

#include <thread>

#include "tests/node/node.h"

namespace qel::test {
namespace {

using transport::SendQueue;

class SendQueueTest : public NodeTest {
 protected:
  // A message whose first word is `word` and whose data are `tag`.
  static Message with(std::uint16_t word, std::string_view tag) {
    Message message = new_message(MessageType::data, "A", "B", text_bytes(tag));
    message->priority = word;
    return message;
  }

  // The data of what the queue gives, "DOWN" for the link-down notice.
  std::string next() {
    std::optional<Message> taken = queue.take();
    if (!taken) return "CLOSED";
    return *taken ? std::string(as_text((*taken)->data())) : "DOWN";
  }

  SendQueue queue;
};

TEST_F(SendQueueTest, GivesTheSmallestFirstWordFirstAndEqualWordsInTheirOrder) {
  for (const auto& [word, tag] : {std::pair{30, "a"}, {10, "b"}, {20, "c"}, {10, "d"}, {0, "e"}, {30, "f"}}) {
    Message message = with(static_cast<std::uint16_t>(word), tag);
    ASSERT_TRUE(queue.put(message));
  }
  queue.put_link_down();
  for (const char* expected : {"e", "DOWN", "b", "d", "c", "a", "f"}) EXPECT_EQ(next(), expected);

  // What still waits at the close is given back in its order.
  for (const auto& [word, tag] : {std::pair{9, "g"}, {8, "h"}}) {
    Message message = with(static_cast<std::uint16_t>(word), tag);
    ASSERT_TRUE(queue.put(message));
  }
  std::vector<std::string> left;
  for (const Message& message : queue.close()) left.emplace_back(as_text(message->data()));
  EXPECT_THAT(left, testing::ElementsAre("h", "g"));
}

TEST_F(SendQueueTest, APutWakesTheTakerAndACloseEndsItsWait) {
  std::string first, second;
  Signal got_first;
  std::jthread taker([&] {
    first = next();
    got_first.post();
    second = next();
  });
  Message message = with(5, "woken");
  ASSERT_TRUE(queue.put(message));
  ASSERT_TRUE(got_first.wait());
  EXPECT_TRUE(queue.close().empty());
  taker.join();
  EXPECT_EQ(first, "woken");
  EXPECT_EQ(second, "CLOSED");
  // A closed queue leaves a message with its caller.
  Message after = with(1, "after");
  EXPECT_FALSE(queue.put(after));
  EXPECT_TRUE(after);
}

}  // namespace
}  // namespace qel::test
