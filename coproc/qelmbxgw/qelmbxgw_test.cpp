// The gateway as a process of a real node, with the sample definitions: its line MBXLINE1 and device
// MBXDEV1, whose partner the test runs behind the mailbox MBXPART1, with the sample partner's own code. The
// test keeps a journal of the commands that reach the partner.
#include <gmock/gmock.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>

#include "coproc/qelmbxgw/gateway.h"
#include "coproc/qelmbxpt/partner.h"
#include "logging/testing/support.h"
#include "platform/coprocessor/environment.h"
#include "platform/coprocessor/mailboxes.h"
#include "platform/coprocessor/timers.h"
#include "qel/coproc/msg.h"
#include "runtime/kernel/queue.h"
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

Answer exchange_with(Resource& self, const std::string& target, const std::vector<std::byte>& bytes) {
  Call call = self.call(target, test::patience);
  char room[1024];
  SendReceiveBlock exchange{.length = static_cast<std::uint32_t>(bytes.size()),
                            .data = bytes.data(),
                            .buffer_size = sizeof room,
                            .buffer = room};
  EXPECT_EQ(QEL_SNDREC(&call, &exchange), rc::ok);
  return answer_in(
      ByteView(reinterpret_cast<std::byte*>(room), std::min<std::size_t>(call.length, sizeof room)));
}

// The next answer from the device (or `from`), of a data message or a request's reply.
Answer next_answer_to(Resource& self, std::string_view from = device) {
  Taken taken = self.take(test::patience);
  EXPECT_TRUE(taken.message);
  if (!taken.message) return {};
  EXPECT_EQ(resource_part(taken.message->MSGSRC.view()), from);
  return answer_in(taken.message->data());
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
      if (intercept_ && intercept_(*body)) {
        kept_.push_back(body);
        return 0;
      }
    }
    return partner_->take(value);
  }
  // Records that `wanted` takes are kept from the partner, for the test to hand back.
  void intercept(std::function<bool(CommandBody&)> wanted) {
    const std::scoped_lock lock(lock_);
    intercept_ = std::move(wanted);
  }
  std::vector<CommandBody*> kept() {
    const std::scoped_lock lock(lock_);
    return std::exchange(kept_, {});
  }
  std::size_t kept_count() {
    const std::scoped_lock lock(lock_);
    return kept_.size();
  }
  static void hand_back(CommandBody* body) {
    EXPECT_EQ(env::send_to_mailbox(body->reply_mailbox, Far<CommandBody>(body).value()), 0);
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
  Answer next_answer(std::string_view from = device) { return next_answer_to(self, from); }

  Partner* partner_ = nullptr;
  std::uint16_t handle_ = 0xFFFF;
  env::MailboxId id_ = 0;
  std::mutex lock_;
  std::string journal_;
  std::function<bool(CommandBody&)> intercept_;
  std::vector<CommandBody*> kept_;
};

TEST_F(Gateway, StartsItsLineAndDeviceServesAStreamAndStopsThemAgain) {
  const std::size_t before = test::settled_core_memory();
  ASSERT_EQ(start(), rc::ok);
  ASSERT_TRUE(started(line));
  ASSERT_TRUE(started(device));
  EXPECT_EQ(journal(), "0288");

  // A send with its receive: the partner's echo comes back as the answer.
  const Answer echoed =
      exchange_with(self, device_name, request(7, request_type::send_and_receive, size_word(64) + "hello"));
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

// A stream asked for with a request: the opening is its reply, and every piece of data comes as a data
// message, the first one too.
TEST_F(Gateway, SendsEveryPieceOfAStreamAskedForByARequestAsData) {
  ASSERT_EQ(start(), rc::ok);
  ASSERT_TRUE(started(device));
  const Answer opened =
      exchange_with(self, device_name, request(9, request_type::open_stream, size_word(32)));
  EXPECT_EQ(opened.header.sub_code, sub_code::stream_opened);
  EXPECT_EQ(opened.header.identifier, 9U);
  std::set<std::string> received;
  std::size_t send_answers = 0;
  for (int piece = 0; piece < 2; ++piece) {
    ASSERT_EQ(
        self.send(device_name, request(100 + piece, request_type::send, "piece " + std::to_string(piece))),
        rc::ok);
  }
  while (received.size() + send_answers < 4) {
    const Taken taken = self.take(test::patience);
    ASSERT_TRUE(taken.message) << received.size() << " pieces, " << send_answers << " sends answered";
    EXPECT_EQ(taken.message->MSGTYPE, MessageType::data);
    const Answer answer = answer_in(taken.message->data());
    if (answer.header.sub_code == sub_code::stream_data) {
      EXPECT_EQ(answer.header.identifier, 9U);
      received.insert(answer.data);
    } else {
      ++send_answers;
    }
  }
  EXPECT_EQ(received, (std::set<std::string>{"piece 0", "piece 1"}));
}

}  // namespace
}  // namespace qel::coproc

namespace qel::coproc {
namespace {

// Each request is shorter than its type reads, or carries more data than its record can: refused with
// reason 1, and the gateway serves on.
TEST_F(Gateway, RefusesARequestTooShortForItsType) {
  ASSERT_EQ(start(), rc::ok);
  ASSERT_TRUE(started(device));
  const std::vector<std::vector<std::byte>> requests = {
      std::vector<std::byte>(6),
      request(1, request_type::open_stream, "x"),
      request(2, request_type::send_and_receive, size_word(8)),
      request(3, request_type::send),
      request(4, request_type::set_value, "abc"),
      request(5, request_type::set_with_data, "abcde" + std::string(256, 'd')),
      request(6, 0),
      request(7, 20),
  };
  for (const std::vector<std::byte>& bytes : requests) {
    Call call = self.call(device_name, test::patience);
    char room[64];
    SendReceiveBlock exchange{.length = static_cast<std::uint32_t>(bytes.size()),
                              .data = bytes.data(),
                              .buffer_size = sizeof room,
                              .buffer = room};
    // A refusal's reason comes back as the result.
    EXPECT_EQ(QEL_SNDREC(&call, &exchange), reject_reason::bad_request) << bytes.size();
  }
  EXPECT_EQ(
      exchange_with(self, device_name, request(8, request_type::send_and_receive, size_word(8) + "ok")).data,
      "ok");
}

}  // namespace
}  // namespace qel::coproc

namespace qel::coproc {
namespace {

// Core memory has room for the request but not for the gateway's copy of its data: the short answer
// carries the allocation's result as status class and code.
TEST_F(Gateway, AnswersShortlyWhenItsCopyOfTheDataFindsNoRoom) {
  ASSERT_EQ(start(), rc::ok);
  ASSERT_TRUE(started(device));
  const std::string data(48 * 1024, 'd');
  CorePtr<std::byte> room = allocate<std::byte>(data.size() + 4096);
  ASSERT_TRUE(room);
  std::vector<CorePtr<std::byte>> full;
  for (std::size_t chunk = 32 * 1024; chunk >= 4096; chunk /= 2)
    while (CorePtr<std::byte> block = allocate<std::byte>(chunk)) full.push_back(std::move(block));
  room.reset();
  const Answer answer = exchange_with(self, device_name, request(1, request_type::send, data));
  full.clear();
  EXPECT_EQ(answer.header.marker, answer_marker);
  EXPECT_EQ(answer.header.sub_code, sub_code::refused);
  EXPECT_EQ(answer.header.status_class, static_cast<char>(rc::no_memory));
  EXPECT_EQ(answer.header.status_code, static_cast<char>(rc::no_memory));
  EXPECT_EQ(answer.header.identifier, 1U);
}

// The state letter of a process's main thread, as the system shows it.
char main_thread_state(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t name_end = line.rfind(')');
  return name_end != std::string::npos && name_end + 2 < line.size() ? line[name_end + 2] : '?';
}

// Core memory is full and both spare records are in use when a message comes: the loop sleeps on its
// timer, with the message taken, instead of spinning on it, and serves it once memory is back.
TEST_F(Gateway, SleepsWhileCoreMemoryIsFull) {
  ASSERT_EQ(start(), rc::ok);
  ASSERT_TRUE(started(device));
  // Nothing that the start made is still being freed.
  test::settled_core_memory();
  intercept([](CommandBody& body) { return body.command == '6'; });
  const std::string line_name = "MBXLINE1.QELNODE";
  DirectoryEntry& own = *test::find_resource(gateway);
  test::suspend_resource(gateway);
  for (std::uint32_t held = 1; held <= 2; ++held)
    ASSERT_EQ(self.send(line_name, request(held, request_type::connect_waiting)), rc::ok);
  std::size_t message_size = 0;
  {
    const Locked lock(own.lock);
    const MessageHeader* first = kernel::Queue(own).first();
    ASSERT_NE(first, nullptr);
    message_size = static_cast<std::size_t>(block_end(first) - reinterpret_cast<const std::byte*>(first));
  }
  // Room for one more such message, and none for anything else.
  CorePtr<std::byte> room = allocate<std::byte>(message_size);
  ASSERT_TRUE(room);
  std::vector<CorePtr<std::byte>> full;
  for (std::size_t chunk = std::size_t{1} << 20; chunk > 0; chunk /= 2)
    while (CorePtr<std::byte> block = allocate<std::byte>(chunk)) full.push_back(std::move(block));
  test::resume_resource(gateway);
  // The two take the spares.
  EXPECT_TRUE(test::eventually([&] { return kept_count() == 2; }));
  room.reset();
  EXPECT_EQ(self.send(line_name, request(3, request_type::connect_waiting)), rc::ok);
  EXPECT_TRUE(test::eventually([&] { return own.state->queue_length == 0; }));
  int asleep = 0;
  const pid_t process = test::process_of(gateway);
  EXPECT_TRUE(test::eventually([&] {
    asleep = main_thread_state(process) == 'S' ? asleep + 1 : 0;
    return asleep >= 50;
  }));
  EXPECT_EQ(kept_count(), 2U);
  full.clear();

  EXPECT_TRUE(test::eventually([&] { return kept_count() == 3; }));
  for (CommandBody* held : kept()) hand_back(held);
  std::set<std::uint32_t> answered;
  for (int answer = 0; answer < 3; ++answer) answered.insert(next_answer(line).header.identifier);
  EXPECT_EQ(answered, (std::set<std::uint32_t>{1, 2, 3}));
}

// A partner may leave any count and any pointer in a record: only what lies in the gateway's own buffer, or
// whole in core memory, is read.
TEST_F(Gateway, ReadsOnlyWhatLiesWholeWhereThePartnerPoints) {
  ASSERT_EQ(start(), rc::ok);
  ASSERT_TRUE(started(device));
  static const char outside[18] = "PRIVATE";
  auto area = allocate<std::byte>(partner_area_size);
  auto name = allocate<char>(18);
  ASSERT_TRUE(area && name);
  give_to_node(area.get());
  give_to_node(name.get());
  std::strcpy(name.get(), "FIRST-NAME");
  const Far<char> first(name.get()), fourth(const_cast<char*>(outside));
  std::memcpy(area.get() + 10, &first, sizeof first);
  std::memcpy(area.get() + 10 + 14 * 3, &fourth, sizeof fourth);
  const std::uint32_t near_the_end =
      far_space::core_bit | static_cast<std::uint32_t>(far_space::core_size - 100);
  int areas = 0;
  intercept([&](CommandBody& body) {
    if (body.command == '9') {
      // More than its buffer holds.
      body.received = 5000;
      return true;
    }
    if (body.command != 'A') return false;
    reinterpret_cast<AreaBody&>(body).area =
        areas++ == 0 ? Far<std::byte>::from_value(near_the_end) : Far<std::byte>(area.get());
    if (areas == 3) {
      body.status_class = status_class::refused;
      body.status_code = 'Z';
    }
    return true;
  });

  std::optional<Answer> echoed;
  std::thread asker([&] {
    echoed = exchange_with(self, device_name, request(1, request_type::send_and_receive, size_word(8) + "x"));
  });
  ASSERT_TRUE(test::eventually([&] { return kept_count() > 0; }));
  for (CommandBody* receive : kept()) hand_back(receive);
  asker.join();
  ASSERT_TRUE(echoed);
  EXPECT_EQ(echoed->data.size(), 8U);

  const Answer whole_beyond = exchange_with(self, device_name, request(2, request_type::area));
  ASSERT_EQ(whole_beyond.data.size(), answered_area_size);
  EXPECT_EQ(whole_beyond.data.substr(0, partner_area_size), std::string(partner_area_size, '\0'));
  const Answer named = exchange_with(self, device_name, request(3, request_type::area));
  ASSERT_EQ(named.data.size(), answered_area_size);
  const std::string names = named.data.substr(partner_area_size + 4);
  EXPECT_EQ(names.substr(0, 10), "FIRST-NAME");
  EXPECT_EQ(names.substr(3 * 18, 18), std::string(18, '\0'));
  // Refused by the partner, the area comes all the same.
  const Answer refused = exchange_with(self, device_name, request(4, request_type::area));
  EXPECT_EQ(refused.header.sub_code, sub_code::refused);
  EXPECT_EQ(refused.header.status_code, 'Z');
  EXPECT_EQ(refused.data.size(), answered_area_size);
}

// A query or a cancel names the requester's own earlier request, never another requester's of the same
// number.
TEST_F(Gateway, FindsOnlyTheRequestersOwnEarlierRequest) {
  ASSERT_EQ(start(), rc::ok);
  ASSERT_TRUE(started(line));
  intercept([](CommandBody& body) { return body.command == '6'; });
  test::Child other = node.run([] {
    Resource own;
    ASSERT_EQ(own.open("OTHER"), rc::ok);
    ASSERT_EQ(own.send("MBXLINE1.QELNODE", request(5, request_type::connect_waiting)), rc::ok);
  });
  ASSERT_TRUE(other.passed());
  ASSERT_TRUE(test::eventually([&] { return kept_count() > 0; }));
  ASSERT_EQ(self.send("MBXLINE1.QELNODE", request(6, request_type::connect_waiting)), rc::ok);
  ASSERT_TRUE(test::eventually([&] { return kept_count() == 2; }));

  const Answer foreign = exchange_with(self, "MBXLINE1.QELNODE", request(5, request_type::query));
  EXPECT_EQ(foreign.header.status_class, status_class::refused);
  EXPECT_EQ(foreign.header.status_code, '(');
  const Answer own = exchange_with(self, "MBXLINE1.QELNODE", request(6, request_type::query));
  EXPECT_EQ(own.header.status_class, status_class::accepted);
  journal();
  ASSERT_EQ(self.send(device_name, request(5, request_type::cancel)), rc::ok);
  // Served in order: once this is answered, the cancel has been too.
  exchange_with(self, "MBXLINE1.QELNODE", request(7, request_type::query));
  EXPECT_EQ(journal(), "");
  ASSERT_EQ(self.send(device_name, request(6, request_type::cancel)), rc::ok);
  EXPECT_TRUE(test::eventually([&] { return journal().find('<') != std::string::npos; }));
}

}  // namespace
}  // namespace qel::coproc

namespace qel::coproc {
namespace {

// Each request message goes once, when its last record is gone, and a record that the partner hands back
// after it was detached from its request is only freed: a refused send of a pair, a refused stream, and a
// stream whose cancelled receives come back with data after all.
TEST_F(Gateway, FreesEveryRequestOnceAndDropsWhatComesBackDetached) {
  const std::size_t before = test::settled_core_memory();
  ASSERT_EQ(start(), rc::ok);
  ASSERT_TRUE(started(device));
  const std::size_t running = test::settled_core_memory();
  const auto refuse_opening = [](CommandBody& body) {
    if (body.command != '4') return false;
    body.status_class = status_class::refused;
    body.status_code = 'S';
    return true;
  };
  intercept([refuse_opening](CommandBody& body) {
    if (body.command != ':') return refuse_opening(body);
    body.status_class = status_class::refused;
    body.status_code = 'X';
    return true;
  });
  std::optional<Answer> refused_pair;
  std::thread asker([&] {
    refused_pair =
        exchange_with(self, device_name, request(1, request_type::send_and_receive, size_word(8) + "x"));
  });
  ASSERT_TRUE(test::eventually([&] { return kept_count() > 0; }));
  for (CommandBody* send : kept()) hand_back(send);
  asker.join();
  ASSERT_TRUE(refused_pair);
  EXPECT_EQ(refused_pair->header.sub_code, sub_code::refused);
  EXPECT_EQ(refused_pair->header.status_code, 'X');
  // The pair's receive, which the partner still holds, comes back with data after all: it is only freed,
  // and nothing of the pair is left.
  intercept(refuse_opening);
  EXPECT_EQ(exchange_with(self, device_name, request(10, request_type::send, "late")).header.identifier, 10U);
  EXPECT_EQ(test::settled_core_memory(), running);

  const Answer refused_stream =
      exchange_with(self, device_name, request(2, request_type::open_stream, size_word(8)));
  EXPECT_EQ(refused_stream.header.sub_code, sub_code::refused);
  EXPECT_EQ(refused_stream.header.status_code, 'S');
  kept();

  // The stream's receives stay with the test, which hands them back filled once the stream is closed.
  intercept([](CommandBody& body) {
    if (body.command != '9') return false;
    body.status_class = status_class::more_to_come;
    return true;
  });
  EXPECT_EQ(
      exchange_with(self, device_name, request(3, request_type::open_stream, size_word(8))).header.sub_code,
      sub_code::stream_opened);
  ASSERT_TRUE(test::eventually([&] { return kept_count() == stream_receives; }));
  EXPECT_EQ(exchange_with(self, device_name, request(4, request_type::close_stream)).header.sub_code,
            sub_code::stream_opened);
  for (CommandBody* receive : kept()) {
    auto& body = reinterpret_cast<ReceiveBody&>(*receive);
    std::memcpy(body.buffer.get(), "late", 4);
    body.common.received = 4;
    body.common.status_class = status_class::accepted;
    body.common.status_code = 0;
    hand_back(receive);
  }
  // Served in order: what the gateway made of them is done once this is answered.
  EXPECT_EQ(exchange_with(self, device_name, request(5, request_type::query)).header.identifier, 5U);
  EXPECT_FALSE(self.take(200).message);

  intercept({});
  EXPECT_EQ(self.stop_resource(make_name(gateway).view(), test::patience), rc::ok);
  EXPECT_TRUE(test::wait_until_ended(gateway));
  EXPECT_EQ(test::settled_core_memory(), before);
}

// A partner that never hands the line's "0" back: the start ends with 1300 and the line stays stopped; the
// late hand-back does no harm, and the next start succeeds. A send that the partner still holds when its
// device stops is refused, and its record waits for the partner.
TEST_F(Gateway, LeavesWhatThePartnerHoldsAfterATimeOut) {
  const std::size_t before = test::settled_core_memory();
  intercept([](CommandBody& body) { return body.command == '0'; });
  ASSERT_EQ(start("500"), rc::ok);
  EXPECT_TRUE(test::gets_logged(self, msg::no_answer_in_time));
  ASSERT_TRUE(test::eventually([&] { return kept_count() == 1; }));
  EXPECT_FALSE(test::find_resource(line)->started());
  intercept({});
  for (CommandBody* late : kept()) {
    // Still the gateway's, and not a block that it might give to another record.
    EXPECT_NE(block_end(late), nullptr);
    late->status_class = status_class::accepted;
    hand_back(late);
  }
  EXPECT_EQ(self.start_resource("MBXLINE1.QELNODE", "", test::patience), rc::ok);
  EXPECT_TRUE(started(line));
  EXPECT_EQ(self.start_resource(device_name, "", test::patience), rc::ok);
  EXPECT_TRUE(started(device));

  intercept([](CommandBody& body) { return body.command == ':'; });
  test::Child sender = node.run([] {
    Resource own;
    ASSERT_EQ(own.open("OTHER"), rc::ok);
    ASSERT_EQ(own.send(device_name, request(1, request_type::send, "held")), rc::ok);
    const Taken refusal = own.take(test::patience);
    ASSERT_TRUE(refusal.message);
    EXPECT_EQ(refusal.message->MSGTYPE, MessageType::refusal);
    EXPECT_EQ(refusal.message->body<RefusalData>()->reason, reject_reason::stopping);
  });
  ASSERT_TRUE(test::eventually([&] { return kept_count() == 1; }));
  EXPECT_EQ(self.stop_resource(device_name, test::patience), rc::ok);
  EXPECT_TRUE(sender.passed());
  for (CommandBody* late : kept()) {
    EXPECT_NE(block_end(late), nullptr);
    hand_back(late);
  }
  intercept({});

  EXPECT_EQ(self.stop_resource(make_name(gateway).view(), test::patience), rc::ok);
  EXPECT_TRUE(test::wait_until_ended(gateway));
  EXPECT_EQ(test::settled_core_memory(), before);
}

// Without its partner a line does not start, and says why.
TEST_F(Gateway, TellsThatALinesPartnerIsNotThere) {
  env::close_mailbox(std::exchange(handle_, 0xFFFF));
  ASSERT_EQ(start(), rc::ok);
  const test::CommandResult started_line = node.qel({"start", "MBXLINE1"});
  EXPECT_NE(started_line.exit_code, 0);
  EXPECT_THAT(started_line.output, testing::HasSubstr("1304"));
  EXPECT_FALSE(test::find_resource(line)->started());
}

}  // namespace
}  // namespace qel::coproc

namespace qel::coproc {
namespace {

// Every timer of the co-processor is held elsewhere: the start is acknowledged with 1303 and the gateway's
// mailbox is closed again.
TEST_F(Gateway, EndsItsStartWithoutATimer) {
  for (unsigned number = 0; number < env::timer_count; ++number)
    ASSERT_EQ(env::allocate_timer(static_cast<std::uint8_t>(number)), 0);
  EXPECT_EQ(start(), msg::no_timer);
  EXPECT_TRUE(test::wait_until_ended(gateway));
  env::MailboxId left = 0;
  EXPECT_NE(env::look_up_mailbox("HMV_MBX", left), 0);
  for (unsigned number = 0; number < env::timer_count; ++number)
    env::release_timer(static_cast<std::uint8_t>(number));
}

}  // namespace
}  // namespace qel::coproc

namespace qel::coproc {
namespace {

// A device stopped and started again while the gateway runs: each start's records and their second blocks
// go once the start is done.
TEST_F(Gateway, StartsADeviceAgainWithNothingLeftOfTheLastStart) {
  ASSERT_EQ(start(), rc::ok);
  ASSERT_TRUE(started(device));
  const std::size_t running = test::settled_core_memory();
  EXPECT_EQ(self.stop_resource(device_name, test::patience), rc::ok);
  EXPECT_EQ(self.start_resource(device_name, "", test::patience), rc::ok);
  ASSERT_TRUE(started(device));
  EXPECT_EQ(journal(), "0288>>3288");
  EXPECT_EQ(test::settled_core_memory(), running);
}

// A line that an operator stops while the gateway runs: its partner hears of each open connection first,
// then its device goes, and then the line; the stop is acknowledged once.
TEST_F(Gateway, StopsALineAfterItsDevicesAndTellsThePartnerOfItsConnections) {
  ASSERT_EQ(start(), rc::ok);
  ASSERT_TRUE(started(device));
  EXPECT_EQ(exchange_with(self, "MBXLINE1.QELNODE", request(1, request_type::connect)).header.status_class,
            status_class::accepted);
  const Answer inquired = exchange_with(self, device_name, request(2, request_type::inquire_channel));
  EXPECT_EQ(inquired.data.size(), 5U);
  journal();
  EXPECT_EQ(self.stop_resource("MBXLINE1.QELNODE", test::patience), rc::ok);
  EXPECT_EQ(journal(), "7>>31");
  EXPECT_FALSE(test::find_resource(line)->started());
  EXPECT_FALSE(test::find_resource(device)->started());
  EXPECT_FALSE(self.take(200).message);
  EXPECT_TRUE(test::find_resource(gateway)->started());
}

}  // namespace
}  // namespace qel::coproc

namespace qel::coproc {
namespace {

// The sample partner program in a process of its own, as an operator runs it beside the node.
class GatewayAndPartnerProgram : public test::NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    env::use_coprocessor(1);
    partner_.emplace([] {
      const std::string program = test::program_path("qelmbxpt").string();
      execl(program.c_str(), program.c_str(), "MBXPART1", "1", nullptr);
    });
    env::MailboxId id = 0;
    ASSERT_TRUE(test::eventually([&] { return env::look_up_mailbox("MBXPART1", id) == 0; }));
  }
  void TearDown() override {
    partner_.reset();
    NodeTest::TearDown();
  }

  std::optional<test::Child> partner_;
};

TEST_F(GatewayAndPartnerProgram, StartsServesAStreamAndStops) {
  const std::size_t before = test::settled_core_memory();
  ASSERT_EQ(self.start_resource(make_name(gateway).view(), "", test::patience), rc::ok);
  ASSERT_TRUE(test::wait_until_started(line));
  ASSERT_TRUE(test::wait_until_started(device));

  const Answer echoed =
      exchange_with(self, device_name, request(7, request_type::send_and_receive, size_word(64) + "hello"));
  EXPECT_EQ(echoed.header.status_class, status_class::accepted);
  EXPECT_EQ(echoed.data, "hello");

  ASSERT_EQ(self.send(device_name, request(9, request_type::open_stream, size_word(32))), rc::ok);
  EXPECT_EQ(next_answer_to(self).header.sub_code, sub_code::stream_opened);
  constexpr int pieces = 12;
  std::set<std::string> received;
  int send_answers = 0;
  for (int piece = 0; piece < pieces; ++piece) {
    ASSERT_EQ(
        self.send(device_name, request(100 + piece, request_type::send, "piece " + std::to_string(piece))),
        rc::ok);
  }
  for (int answer = 0; answer < 2 * pieces; ++answer) {
    const Answer next = next_answer_to(self);
    if (next.header.sub_code == sub_code::stream_data) {
      EXPECT_EQ(next.header.identifier, 9U);
      received.insert(next.data);
    } else {
      ++send_answers;
    }
  }
  EXPECT_EQ(received.size(), std::size_t{pieces});
  EXPECT_EQ(send_answers, pieces);
  ASSERT_EQ(self.send(device_name, request(30, request_type::close_stream)), rc::ok);
  EXPECT_EQ(next_answer_to(self).header.identifier, 30U);

  EXPECT_EQ(self.stop_resource(make_name(gateway).view(), test::patience), rc::ok);
  EXPECT_TRUE(test::wait_until_ended(gateway));
  EXPECT_FALSE(test::find_resource(line)->started());
  EXPECT_FALSE(test::find_resource(device)->started());
  EXPECT_EQ(test::settled_core_memory(), before);
}

}  // namespace
}  // namespace qel::coproc
