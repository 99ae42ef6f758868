/*
 * Runs the real partner program as a child process and plays the gateway against it. Records are
 * built in core memory, sent to the mailbox PARTNER and collected from the test's own mailbox by a
 * callback, which shares back_ with the test thread under lock_. One test walks through the life
 * cycle, channel numbers, data, cancel and area in that order, and later steps reuse channels and
 * records of earlier ones.
 */
#include <gmock/gmock.h>

#include <deque>
#include <mutex>

#include "coproc/gateway/records.h"
#include "platform/coprocessor/environment.h"
#include "platform/coprocessor/mailboxes.h"
#include "tests/node/node.h"

namespace qel::coproc {
namespace {

namespace env = platform::coprocessor;

// The test stands in for the gateway: it sends records from core memory and takes them back.
class Partner : public test::NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    env::use_coprocessor(1);
    ASSERT_EQ(env::open_mailbox(
                  "HMV_MBX",
                  [this](std::uint32_t value) {
                    const std::scoped_lock lock(lock_);
                    back_.push_back(Far<CommandBody>::from_value(value).get());
                    return 0U;
                  },
                  handle_, own_),
              0);
    // The own mailbox is open by now, so its number can go into the records as the place to send
    // them back to. execl returns only if the program could not be started.
    partner_.emplace([] {
      const std::string program = test::program_path("qelmbxpt").string();
      execl(program.c_str(), program.c_str(), "PARTNER", "1", nullptr);
    });
    // The child needs a moment to open its mailbox, and sends need the number that this look-up
    // fills in.
    ASSERT_TRUE(test::eventually([this] { return env::look_up_mailbox("PARTNER", partner_id_) == 0; }));
  }
  // The partner ends first, so that it cannot send to a mailbox that is already closed.
  void TearDown() override {
    partner_.reset();
    env::close_mailbox(handle_);
    NodeTest::TearDown();
  }

  // The body lies behind a CommandHeader, and the block is sized by the command and not by Body,
  // so the two have to match. The command must be one that body_size knows, as its result is used
  // unchecked.
  template <class Body>
  Body& record(char command) {
    void* block = nullptr;
    EXPECT_EQ(QEL_GETMAIN(MemoryKind::general, sizeof(CommandHeader) + *body_size(command), &block), rc::ok);
    auto& body = *reinterpret_cast<Body*>(static_cast<std::byte*>(block) + sizeof(CommandHeader));
    CommandBody& common = reinterpret_cast<CommandBody&>(body);
    common.command = command;
    common.reply_mailbox = own_;
    return body;
  }
  std::uint16_t send(CommandBody& body) {
    return env::send_to_mailbox(partner_id_, Far<CommandBody>(&body).value());
  }
  // The next record that the partner hands back.
  CommandBody* next_back() {
    // Stays null if no record comes in time; the expectation has then failed as well.
    CommandBody* taken = nullptr;
    EXPECT_TRUE(test::eventually([&] {
      const std::scoped_lock lock(lock_);
      if (back_.empty()) return false;
      taken = back_.front();
      back_.pop_front();
      return true;
    }));
    return taken;
  }

  std::uint16_t handle_ = 0;
  env::MailboxId own_ = 0, partner_id_ = 0;
  std::optional<test::Child> partner_;
  std::mutex lock_;
  std::deque<CommandBody*> back_;
};

TEST_F(Partner, AcceptsTheLifeCycleAndGivesChannelsThatCarryData) {
  CommandBody& start = record<CommandBody>('0');
  ASSERT_EQ(send(start), 0);
  EXPECT_EQ(next_back(), &start);
  EXPECT_EQ(start.status_class, status_class::accepted);

  // The first request to arrive gets the lower number, so second holds channel 1 and first holds
  // channel 2.
  ChannelNumberBody& second = record<ChannelNumberBody>('8');
  second.device = "DEV1";
  second.second = 1;
  ChannelNumberBody& first = record<ChannelNumberBody>('8');
  first.device = "DEV1";
  for (ChannelNumberBody* number : {&second, &first}) {
    ASSERT_EQ(send(number->common), 0);
    EXPECT_EQ(next_back(), &number->common);
  }
  EXPECT_NE(first.common.channel, second.common.channel);

  // A receive waits for the data of a send on the device's other channel.
  char room[16] = {};
  void* buffer = nullptr;
  ASSERT_EQ(QEL_GETMAIN(MemoryKind::general, sizeof room, &buffer), rc::ok);
  ReceiveBody& receive = record<ReceiveBody>('9');
  // The receive waits on channel 1 while the send below uses channel 2, so the data arrive only if
  // the partner matches by device.
  receive.common.channel = second.common.channel;
  receive.size = sizeof room;
  receive.buffer = static_cast<std::byte*>(buffer);
  ASSERT_EQ(send(receive.common), 0);
  void* data = nullptr;
  ASSERT_EQ(QEL_GETMAIN(MemoryKind::general, 5, &data), rc::ok);
  std::memcpy(data, "hello", 5);
  SendBody& message = record<SendBody>(':');
  message.common.channel = first.common.channel;
  message.length = 5;
  message.data = static_cast<std::byte*>(data);
  ASSERT_EQ(send(message.common), 0);
  // The order of the two is left open: the gateway must not depend on whether the send or the
  // filled receive comes back first.
  const CommandBody* one = next_back();
  const CommandBody* other = next_back();
  EXPECT_THAT((std::vector<const CommandBody*>{one, other}),
              testing::UnorderedElementsAre(&message.common, &receive.common));
  EXPECT_EQ(receive.common.received, 5);
  EXPECT_EQ(std::string(static_cast<const char*>(buffer), 5), "hello");

  // A cancel hands a waiting receive back unfilled, and is settled when its send returns.
  receive.common.status_class = 0;
  ASSERT_EQ(send(receive.common), 0);
  CommandBody& cancel = record<CommandBody>('<');
  cancel.channel = second.common.channel;
  // Set to the opposite of what is expected, so that accepted proves that the partner wrote it.
  cancel.status_class = status_class::refused;
  ASSERT_EQ(send(cancel), 0);
  EXPECT_EQ(cancel.status_class, status_class::accepted);
  EXPECT_EQ(next_back(), &receive.common);
  EXPECT_EQ(receive.common.status_class, status_class::refused);
  EXPECT_EQ(receive.common.status_code, receive_cancelled);

  // Its area lies in core memory, for the gateway to read whole.
  AreaBody& area = record<AreaBody>('A');
  // This command is settled during the send and does not come back, so the area can be read at
  // once and next_back is not asked.
  ASSERT_EQ(send(area.common), 0);
  ASSERT_NE(area.area.get(), nullptr);
  EXPECT_GE(block_end(area.area.get()), area.area.get() + partner_area_size);

  // The mailbox goes with its process, so a further send has to report a failure.
  partner_->kill();
  EXPECT_NE(send(start), 0);
}

}  // namespace
}  // namespace qel::coproc
