// The gateway as a process of a real node, with the sample definitions: its line MBXLINE1 and device
// MBXDEV1, whose partner the test runs behind the mailbox MBXPART1, with the sample partner's own code. The
// test keeps a journal of the commands that reach the partner.
#include <gmock/gmock.h>

#include <cstring>
#include <deque>
#include <mutex>

#include "coproc/qelmbxgw/gateway.h"
#include "coproc/qelmbxpt/partner.h"
#include "logging/testing/support.h"
#include "platform/coprocessor/environment.h"
#include "platform/coprocessor/mailboxes.h"
#include "qel/coproc/msg.h"
#include "tests/node/node.h"

namespace qel::coproc {
namespace {

namespace env = platform::coprocessor;

constexpr std::string_view gateway = "QELMBXGW", line = "MBXLINE1", device = "MBXDEV1";
const std::string device_name = "MBXDEV1.QELNODE";

// A request's bytes: the header, then what its type takes.
std::vector<std::byte> request(std::uint32_t identifier, std::uint16_t type, std::string_view rest = {}) {
  std::vector<std::byte> bytes(sizeof(GatewayRequest));
  GatewayRequest header{.identifier = identifier, .type = type};
  std::memcpy(bytes.data(), &header, sizeof header);
  for (const char c : rest) bytes.push_back(static_cast<std::byte>(c));
  return bytes;
}
std::string size_word(std::uint16_t size) { return std::string(reinterpret_cast<const char*>(&size), 2); }

struct Answer {
  GatewayAnswer header;
  std::string data;
};
Answer answer_in(ByteView bytes) {
  Answer answer{};
  EXPECT_GE(bytes.size(), sizeof(GatewayAnswer));
  if (bytes.size() < sizeof(GatewayAnswer)) return answer;
  std::memcpy(&answer.header, bytes.data(), sizeof answer.header);
  answer.data.assign(reinterpret_cast<const char*>(bytes.data()) + sizeof answer.header,
                     bytes.size() - sizeof answer.header);
  return answer;
}

class Gateway : public test::NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    env::use_coprocessor(1);
    // A partner lives as long as its process.
    partner_ = new Partner;
    ASSERT_EQ(env::open_mailbox(
                  "MBXPART1", [this](std::uint32_t value) { return take(value); }, handle_, id_),
              0);
  }
  void TearDown() override {
    if (handle_ != 0xFFFF) env::close_mailbox(handle_);
    NodeTest::TearDown();
  }

  std::uint32_t take(std::uint32_t value) {
    auto* body = Far<CommandBody>::from_value(value).get();
    {
      const std::scoped_lock lock(lock_);
      journal_ += body->command;
      if (body->command == '0' && keep_start_) {
        kept_.push_back(body);
        return 0;
      }
    }
    return partner_->take(value);
  }
  std::string journal() {
    const std::scoped_lock lock(lock_);
    return std::exchange(journal_, {});
  }

  Result start(std::string_view text = "500") {
    return self.start_resource(make_name(gateway).view(), text, test::patience);
  }
  [[nodiscard]] static bool started(std::string_view name) {
    return test::eventually([name] {
      const DirectoryEntry* entry = test::find_resource(name);
      return entry && entry->started();
    });
  }
  // The next answer from the device, of a data message or a request's reply.
  Answer next_answer() {
    Taken taken = self.take(test::patience);
    EXPECT_TRUE(taken.message);
    if (!taken.message) return {};
    EXPECT_EQ(resource_part(taken.message->MSGSRC.view()), device);
    return answer_in(taken.message->data());
  }

  Partner* partner_ = nullptr;
  std::uint16_t handle_ = 0xFFFF;
  env::MailboxId id_ = 0;
  std::mutex lock_;
  std::string journal_;
  bool keep_start_ = false;
  std::vector<CommandBody*> kept_;
};

TEST_F(Gateway, StartsItsLineAndDeviceServesAStreamAndStopsThemAgain) {
  const std::size_t before = test::settled_core_memory();
  ASSERT_EQ(start(), rc::ok);
  ASSERT_TRUE(started(line));
  ASSERT_TRUE(started(device));
  EXPECT_EQ(journal(), "0288");

  // A send with its receive: the partner's echo comes back as the answer.
  Call call = self.call(device_name, test::patience);
  const std::vector<std::byte> echo = request(7, request_type::send_and_receive, size_word(64) + "hello");
  char room[128];
  SendReceiveBlock exchange{.length = static_cast<std::uint32_t>(echo.size()),
                            .data = echo.data(),
                            .buffer_size = sizeof room,
                            .buffer = room};
  ASSERT_EQ(QEL_SNDREC(&call, &exchange), rc::ok);
  const Answer echoed = answer_in(ByteView(reinterpret_cast<std::byte*>(room), call.length));
  EXPECT_EQ(echoed.header.marker, answer_marker);
  EXPECT_EQ(echoed.header.sub_code, sub_code::none);
  EXPECT_EQ(echoed.header.status_class, status_class::accepted);
  EXPECT_EQ(echoed.header.identifier, 7U);
  EXPECT_EQ(echoed.data, "hello");
  EXPECT_EQ(journal(), ":9");

  // A stream: opened, fed by sends, each piece of data one answer, and closed.
  ASSERT_EQ(self.send(device_name, request(9, request_type::open_stream, size_word(32))), rc::ok);
  const Answer opened = next_answer();
  EXPECT_EQ(opened.header.sub_code, sub_code::stream_opened);
  EXPECT_EQ(opened.header.identifier, 9U);
  constexpr int pieces = 13;
  int data_answers = 0, send_answers = 0;
  std::set<std::string> received;
  for (int piece = 0; piece < pieces; ++piece) {
    ASSERT_EQ(
        self.send(device_name, request(100 + piece, request_type::send, "piece " + std::to_string(piece))),
        rc::ok);
    for (int expected = 2; expected > 0; --expected) {
      const Answer answer = next_answer();
      if (answer.header.sub_code == sub_code::stream_data) {
        ++data_answers;
        EXPECT_EQ(answer.header.identifier, 9U);
        received.insert(answer.data);
      } else {
        ++send_answers;
        EXPECT_EQ(answer.header.identifier, 100U + piece);
      }
    }
  }
  EXPECT_EQ(data_answers, pieces);
  EXPECT_EQ(send_answers, pieces);
  EXPECT_TRUE(received.contains("piece 12"));
  ASSERT_EQ(self.send(device_name, request(30, request_type::close_stream)), rc::ok);
  const Answer closed = next_answer();
  EXPECT_EQ(closed.header.sub_code, sub_code::stream_opened);
  EXPECT_EQ(closed.header.identifier, 30U);
  // Nothing reaches a closed stream: the send alone is answered.
  ASSERT_EQ(self.send(device_name, request(40, request_type::send, "late")), rc::ok);
  EXPECT_EQ(next_answer().header.identifier, 40U);
  EXPECT_FALSE(self.take(200).message);
  journal();

  EXPECT_EQ(self.stop_resource(make_name(gateway).view(), test::patience), rc::ok);
  EXPECT_TRUE(test::wait_until_ended(gateway));
  EXPECT_EQ(journal(), ">>31");
  EXPECT_FALSE(self.take(200).message);
  EXPECT_FALSE(test::find_resource(line)->started());
  EXPECT_FALSE(test::find_resource(device)->started());
  EXPECT_EQ(test::settled_core_memory(), before);
}

}  // namespace
}  // namespace qel::coproc
