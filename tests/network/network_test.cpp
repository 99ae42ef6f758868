// Several real nodes. The test's own process is on NODEA.
#include "tests/network/network.h"

#include <gmock/gmock.h>

#include <csignal>
#include <thread>

#include "logging/testing/support.h"
#include "platform/core/node.h"
#include "qel/queues.h"
#include "qel/record_template.h"
#include "qel/results.h"
#include "qel/routes.h"

namespace qel::test {
namespace {

// Two nodes that are each other's partners, each with an ECHO that starts on demand.
class TwoNodes : public NodeTest {
 protected:
  // What a derived fixture returns goes into the partner definitions of both nodes, so the two
  // sides agree.
  virtual std::string partner_fields() const { return {}; }

  void prepare() override {
    put_on_network(node, partner("NODEB", partner_fields()) + std::string(echo_definition));
    put_on_network(other, partner("NODEA", partner_fields()) + std::string(echo_definition));
    other.start();
  }

  Node other{"NODEB"};
};

// The session must outlast an idle pause, be given up when NODEB crashes, and come back with the
// next use after the restart.
TEST_F(TwoNodes, AQueueOnTheOtherNodeIsUsedLikeALocalOneAcrossItsCrash) {
  other.define(
      "[[queue]]\nname = 'SMALL'\nelements = 4\nelement_size = 10\nkey = {length = 4}\n"
      "[[queue]]\nname = 'LARGE'\nelements = 4\nelement_size = 50000\nkey = {length = 4}");
  // The transport is restarted to give it a short RTO, which the pause below then exceeds.
  ASSERT_EQ(self.stop_resource("QELNBR00.NODEA", patience), rc::ok);
  ASSERT_EQ(self.start_resource("QELNBR00.NODEA", "RTO=1", patience), rc::ok);
  const auto add_and_read = [this](const char* name, std::size_t size, const std::string& key) {
    OpenQueue queue(self.name(), name, patience);
    ASSERT_EQ(queue.result(), rc::ok);
    // The filler bytes count up modulo 251. As that is a prime, the pattern does not line up with
    // blocks of a power of two, and a lost or swapped block shows in the comparison.
    std::string element = key, back(size, 0);
    while (element.size() < size) element += static_cast<char>(element.size() % 251);
    EXPECT_EQ(queue.add(text_bytes(element)), rc::ok);
    EXPECT_EQ(queue.read(text_bytes(key), std::as_writable_bytes(std::span(back))), rc::ok);
    EXPECT_TRUE(back == element);
  };
  add_and_read("SMALL.NODEB", 10, "KEY1");
  std::this_thread::sleep_for(std::chrono::seconds(1));  // twice RTO
  EXPECT_EQ(sessions_in_use(), 1);
  add_and_read("LARGE.NODEB", 50'000, "KEY1");

  other.crash();
  ASSERT_TRUE(eventually([] { return sessions_in_use() == 0; }));
  EXPECT_EQ(OpenQueue(self.name(), "SMALL.NODEB", patience).result(), rc::network_command_failed);
  EXPECT_THAT(logged(self, rc::network_command_failed),
              testing::Contains(testing::ResultOf([](const LogRecord& record) { return record.text.str(); },
                                                  testing::HasSubstr("NetBIOS CALL 0014"))));
  other.start();
  // A new key, so that the add does not depend on whether KEY1 outlived the crash.
  add_and_read("SMALL.NODEB", 10, "KEY2");

  EXPECT_EQ(locate_segment<NetbiosSegment>()->counter, 1);
  // This does not wait for the end: the acknowledgement comes as a message, and the counter is
  // looked at only after it.
  ASSERT_EQ(self.request_stop("QELNBR00.NODEA", true), rc::ok);
  const Message answer = self.take(patience).message;
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->MSGTYPE, MessageType::stop_ack);
  EXPECT_EQ(answer->body<AckBlock>()->result, rc::ok);
  EXPECT_EQ(locate_segment<NetbiosSegment>()->counter, 0);
}

// Each side runs four threads of 100 requests, with texts from 1 to 59,401 characters. The
// thread's number leads the text, so an answer given to the wrong thread differs. Digits and
// dashes come back unchanged from a server that answers in capitals.
TEST_F(TwoNodes, BothCallAtOnceAndEveryThreadGetsItsOwnAnswers) {
  const auto exchange = [](const Resource& from, const char* target) {
    // The threads join when this vector goes out of scope, so exchange() returns only after all
    // answers are in.
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < 4; ++thread) {
      threads.emplace_back([&, thread] {
        for (int i = 0; i < 100; ++i) {
          const std::string text = std::to_string(thread) + std::string(i * 600, '-');
          ASSERT_EQ(ask(from, target, text), (Reply{rc::ok, text}));
        }
      });
    }
  };
  Signal ready;
  Child there = run_on(other, [&](const Resource& partner) {
    ready.post();
    exchange(partner, "ECHO.NODEA");
  });
  ASSERT_TRUE(ready.wait());
  exchange(self, "ECHO.NODEB");
  EXPECT_TRUE(there.passed());
  // Calls from both sides at once must end up sharing one session, not leave one for each
  // direction.
  EXPECT_EQ(sessions_in_use(), 1);

  // Measured after a first exchange, so that what is set up once and kept does not count as a
  // loss.
  const std::size_t before = settled_core_memory();
  exchange(self, "ECHO.NODEB");
  EXPECT_EQ(settled_core_memory(), before);
}

TEST_F(TwoNodes, CommandsReceiptsRefusalsAndDeathsCrossTheNetwork) {
  EXPECT_EQ(self.start_resource("ECHO.NODEB", "", patience), rc::ok);
  EXPECT_EQ(self.start_resource("ECHO.NODEB", "", patience), rc::start_refused);
  EXPECT_EQ(self.start_resource("NOBODY.NODEB", "", patience), rc::unknown_destination);
  EXPECT_EQ(self.send("NOBODY.NODEB", text_bytes("text"), patience), rc::unknown_destination);
  // The receipt says that the text arrived, not that ECHO accepts it; the refusal follows as a
  // message of its own.
  EXPECT_EQ(self.send("ECHO.NODEB", text_bytes("text"), patience), rc::ok);
  const Message refusal = self.take(patience).message;
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->MSGTYPE, MessageType::refusal);
  // With ECHO stopped, the request through the alias below has to start it on demand.
  EXPECT_EQ(self.stop_resource("ECHO.NODEB", patience), rc::ok);

  node.define(
      "[[remote]]\nname = 'ECHO.NODEB'\npartner = 'NODEB.LAN0'\n[[alias]]\nname = 'FAR'\ntarget = "
      "'ECHO.NODEB'");
  EXPECT_EQ(ask(self, "FAR", "alias"), (Reply{rc::ok, "ALIAS"}));

  Signal ready;
  Child dying = run_on(other, [&](const Resource& partner) {
    ready.post();
    // The request is taken and held but not answered when the process dies, so the caller must be
    // told by the death itself.
    const Taken request = partner.take(patience);
    raise(SIGKILL);
  });
  ASSERT_TRUE(ready.wait());
  // The child was killed and cannot pass, so its result is not asked for.
  EXPECT_EQ(ask(self, "PARTNER.NODEB", "text").result, rc::cancelled);
}

// Both nodes run on the same machine; these fields make each treat the other as unlike, so that
// records are converted.
class UnlikeNodes : public TwoNodes {
  std::string partner_fields() const override { return "representation = 1\ncode_page = 437"; }
};

// In core the record has 12 bytes. The gap is a named member, so it holds a known zero and whole
// records can be compared byte by byte. In transfer form 5 + 2 + 4 = 11 bytes travel.
struct Reading {
  Text<5> station;
  char alignment_gap = 0;
  U16 count;
  I32 value;
};

TEST_F(UnlikeNodes, ARecordTravelsInTransferFormBothWays) {
  // The two bytes of 0x0102 differ, so a wrong byte order would show as 0x0201.
  const Reading sent{"PRESS", 0, 0x0102, -70'000};
  const Template layout = Template().add<Text<5>>().add<U16>().add<I32>();
  TemplateOptions options = layout.options();
  // The template does not mention the gap; this option tells the conversion that the fields in
  // core are aligned.
  options.aligned = 1;
  Signal ready;
  Child server = run_on(other, [&](const Resource& partner) {
    ready.post();
    // Taking the message directly leaves it unconverted, so its travelling form can be examined.
    // The second message goes through QEL_RECEIVE, which converts it by the template in the work
    // area.
    const Message as_it_travels = partner.take(patience).message;
    ASSERT_TRUE(as_it_travels);
    EXPECT_TRUE(as_it_travels->needs_conversion());
    EXPECT_EQ(as_it_travels->MSGCODEPAGE, 437);
    EXPECT_TRUE(as_it_travels->form.has(FormFlag::transfer));
    EXPECT_EQ(as_it_travels->data().size(), sizeof sent - sizeof sent.alignment_gap);

    Reading reading;
    Call block = partner.call("TESTER.NODEA", patience);
    block.work_area = &options;
    ReceiveBlock receive{sizeof reading, &reading};
    ASSERT_EQ(QEL_RECEIVE(&block, &receive), rc::ok);
    EXPECT_EQ(as_text(bytes_of(reading)), as_text(bytes_of(sent)));
    // The answer thus differs from the request: -70,000 becomes the -69,999 expected below.
    ++reading.value;
    const ReplyBlock reply{rc::ok, sizeof reading, &reading};
    EXPECT_EQ(QEL_REPLY(&block, &reply), rc::ok);
  });
  ASSERT_TRUE(ready.wait());

  // The answer gets options of its own. They are copied before `second` is set, or the copy would
  // point to itself.
  TemplateOptions answer_options = options;
  options.second = &answer_options;
  Call block = self.call("PARTNER.NODEB", patience);
  block.work_area = &options;
  const SendBlock send{sizeof sent, &sent};
  // This first message is the one the partner examines; the exchange below is the one it answers.
  ASSERT_EQ(QEL_SEND(&block, &send), rc::ok);
  Reading back;
  SendReceiveBlock exchange{sizeof sent, &sent, sizeof back, &back};
  ASSERT_EQ(QEL_SNDREC(&block, &exchange), rc::ok);
  EXPECT_EQ(back.station, "PRESS");
  EXPECT_EQ(back.count, 0x0102);
  EXPECT_EQ(back.value, -69'999);
  EXPECT_TRUE(server.passed());
}

// Made from the sample definitions.
class ThreeNodes : public NodeTest {
 protected:
  void prepare() override {
    for (const auto& [member, file] :
         {std::pair{&node, "nodea.toml"}, {&middle, "nodeb.toml"}, {&far, "nodec.toml"}}) {
      list_addresses(*member);
      member->define(read_file(samples / file) + std::string(echo_definition));
    }
    // PEER is known to NODEB alone, and the test plays it over a raw connection.
    middle.define(partner("PEER"));
    middle.start();
    far.start();
  }

  void load_routes(Node& member, const char* file) const { test::load_routes(member, samples / file); }

  const std::filesystem::path samples = SAMPLES;
  Node middle{"NODEB"};
  Node far{"NODEC"};
};

// NODEA and NODEC reach each other through NODEB. Without a route NODEA does not know the
// destination, and NODEB must go on relaying while it deals with a malformed message.
TEST_F(ThreeNodes, ARequestIsRelayedWhileTheRelayTurnsAHostilePeerAway) {
  EXPECT_EQ(ask(self, "ECHO.NODEC", "text").result, rc::unknown_destination);
  load_routes(node, "nodea.rte");
  // Without a route of its own, NODEC answers the way the request came.
  EXPECT_EQ(ask(self, "ECHO.NODEC", "back"), (Reply{rc::ok, "BACK"}));
  load_routes(far, "nodec.rte");
  EXPECT_EQ(ask(self, "NOBODY.NODEC", "text").result, rc::unknown_destination);
  EXPECT_EQ(ask(self, "ECHO.NODEC", "text"), (Reply{rc::ok, "TEXT"}));

  {
    // The loop makes at least one request even if the stop comes early. The thread is declared
    // before the peer, so at the end of the block the connection closes first and the traffic
    // stops after it.
    const std::jthread traffic([this](const std::stop_token& stop) {
      do {
        ASSERT_EQ(ask(self, "ECHO.NODEC", "on"), (Reply{rc::ok, "ON"}));
      } while (!stop.stop_requested());
    });
    const RawConnection peer(port_of("NODEB"));
    peer.send(session_request("NODEB", "PEER"));
    // The offset of 60,000 points far outside the 200 bytes that the header claims.
    const MessageHeader hostile{.MSGLEN = 200, .routing_offset = 60'000, .MSGTYPE = MessageType::data};
    peer.send(std::string(as_text(bytes_of(hostile))) + std::string(90, 0));
    // Reading until nothing more comes keeps the traffic running while NODEB handles the message.
    while (peer.receive()) {
    }
  }
  EXPECT_EQ(ask(self, "ECHO.NODEC", "after"), (Reply{rc::ok, "AFTER"}));
  // The refusal is logged on the relay, so the check has to run there.
  EXPECT_TRUE(run_on(middle, [](const Resource& partner) {
                EXPECT_TRUE(gets_logged(partner, rc::invalid_message));
              }).passed());
}

}  // namespace
}  // namespace qel::test
