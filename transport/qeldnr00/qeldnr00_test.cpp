// Nodes joined by the DECnet transport, each with its own loopback address and ports.
#include <gmock/gmock.h>

#include <list>
#include <thread>

#include "logging/testing/support.h"
#include "platform/decnet/wire.h"
#include "qel/queues.h"
#include "qel/transport/msg.h"
#include "tests/network/network.h"

namespace qel::test {
namespace {

// EARLY is the test itself, on the wire.
constexpr std::string_view decnet_nodes[] = {"NODEA", "NODEB", "NODEC", "EARLY"};
constexpr int first_decnet_port = 14951;
constexpr int early_port = first_decnet_port + 3;

std::string decnet_partner(std::string_view name, std::string_view more_fields = {}) {
  return partner_of("DN0", name, "receiver = 'QELICR00'\n" + std::string(more_fields));
}

// Lists every node with its address and port.
void list_decnet_nodes(const Node& node) {
  list_nodes(node, "decnet", decnet_nodes, first_decnet_port, true);
}

// Lists the nodes, and defines the network block DN0 with the node's own name and `partners`.
void put_on_decnet(const Node& node, std::string_view partners) {
  list_decnet_nodes(node);
  define_adapter(node, "DN0", "owner = 'QELDNR00'", partners);
}

void start_decnet(const Resource& self) { start_transport(self, "QELDNR00", "DN0"); }

// Opens the queue, adds an element of that size and reads it back.
void adds_and_reads(const Resource& self, std::string_view name, std::size_t size) {
  OpenQueue queue(self.name(), name, patience);
  ASSERT_EQ(queue.result(), rc::ok) << name;
  std::string element = "KEY1" + text_of(size - 4), back(size, 0);
  EXPECT_EQ(queue.add(text_bytes(element)), rc::ok);
  EXPECT_EQ(queue.read(text_bytes("KEY1"), std::as_writable_bytes(std::span(back))), rc::ok);
  EXPECT_TRUE(back == element) << name;
}

int links_in_use() { return sessions_in_use("DN0"); }

// Each side sends the access data that the other expects of it.
constexpr std::string_view access = "user = 'OPER'\npassword = 'SECRET'";

class DecnetNodes : public NodeTest {
 protected:
  virtual std::string_view access_of_a() const { return access; }

  void prepare() override {
    put_on_decnet(node, decnet_partner("NODEB", access) + std::string(echo_definition));
    put_on_decnet(other, decnet_partner("NODEA", access_of_a()) + std::string(echo_definition));
    other.define(
        "[[queue]]\nname = 'SMALL'\nelements = 4\nelement_size = 10\nkey = {length = 4}\n"
        "[[queue]]\nname = 'LARGE'\nelements = 4\nelement_size = 50000\nkey = {length = 4}\n"
        "[[message_queue]]\nname = 'INBOX'\nautomatic = true\n");
    other.start();
    EXPECT_TRUE(run_on(other, [](const Resource& there) { start_decnet(there); }).passed());
  }

  void SetUp() override {
    NodeTest::SetUp();
    start_decnet(self);
  }

  Node other{"NODEB"};
};

TEST_F(DecnetNodes, AQueueOnTheOtherNodeIsOpenedAddedToAndRead) {
  adds_and_reads(self, "SMALL.NODEB", 10);
  adds_and_reads(self, "LARGE.NODEB", 50'000);
  EXPECT_EQ(links_in_use(), 1);
}

TEST_F(DecnetNodes, BothSendFirstAtOnceAndEndWithOneLink) {
  const auto exchange = [](const Resource& from, const char* target) {
    for (int i = 0; i < 20; ++i) {
      const std::string text = text_of(10 + i * 500);
      ASSERT_EQ(ask(from, target, text), (Reply{rc::ok, text}));
    }
  };
  EXPECT_TRUE(exchange_at_once(self, other, exchange));
  EXPECT_TRUE(eventually([] { return links_in_use() == 1; }));
}

TEST_F(DecnetNodes, ABurstArrivesInTheOrderItWasSent) {
  constexpr int burst = 50;
  for (int i = 0; i < burst; ++i) {
    Message message =
        new_message(MessageType::data, self.name(), "INBOX.NODEB", text_bytes(text_of(100 + i)));
    ASSERT_EQ(deliver(message), rc::ok);
  }
  EXPECT_TRUE(run_on(other, [](const Resource&) {
                for (int i = 0; i < burst; ++i) {
                  const Message message = take_from(*find_resource("INBOX"), patience).message;
                  ASSERT_TRUE(message);
                  EXPECT_EQ(as_text(message->data()), text_of(100 + i));
                }
              }).passed());
  EXPECT_EQ(links_in_use(), 1);
}

// NODEA has a second network block, to NODEC.
class TwoBlocks : public DecnetNodes {
  void prepare() override {
    DecnetNodes::prepare();
    node.define(
        "[[adapter]]\nname = 'DN1'\nowner = 'QELDNR00'\nnumber = 1\n"
        "[[partner]]\nname = 'NODEC.DN1'\nadapter = 'DN1'\n");
  }
};

TEST_F(TwoBlocks, AStopEndsTheProcessAfterBothBlocks) {
  ASSERT_TRUE(eventually([] { return find_resource("DN1")->started(); }));
  EXPECT_EQ(ask(self, "ECHO.NODEB", "text"), (Reply{rc::ok, "TEXT"}));
  ASSERT_EQ(self.request_stop(make_name("QELDNR00").view(), true), rc::ok);
  const Message answer = self.take(patience).message;
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->MSGTYPE, MessageType::stop_ack);
  EXPECT_EQ(answer->body<AckBlock>()->result, rc::ok);
  EXPECT_TRUE(wait_until_ended("QELDNR00"));
  EXPECT_FALSE(find_resource("DN0")->started() || find_resource("DN1")->started());
}

class WrongPassword : public DecnetNodes {
  std::string_view access_of_a() const override { return "user = 'OPER'\npassword = 'OTHER'"; }
};

TEST_F(WrongPassword, RefusesTheLinkAndTheMessageIsAnsweredSo) {
  EXPECT_EQ(ask(self, "ECHO.NODEB", "text").result, rc::network_command_failed);
  EXPECT_EQ(links_in_use(), 0);
  const NetworkNameRecord& partner = *find_resource("NODEB.DN0")->live<NetworkNameRecord>();
  EXPECT_EQ(partner.access_user, "OPER");
  EXPECT_NE(partner.password, "SECRET");  // kept scrambled
}

// NODEB's message queue DATA, a plain resource, takes the data that NODEA sends it, framed as the partners
// say.
class DataPartners : public NodeTest {
 protected:
  virtual int framing() const = 0;

  void prepare() override {
    const std::string framed = "framing = " + std::to_string(framing());
    put_on_decnet(node, decnet_partner("NODEB", framed + "\ndata_only = true"));
    put_on_decnet(other, "[[partner]]\nname = 'NODEA.DN0'\nadapter = 'DN0'\nreceiver = 'DATA'\n" + framed +
                             "\n[[message_queue]]\nname = 'DATA'\nautomatic = true\n");
    other.start();
    EXPECT_TRUE(run_on(other, [](const Resource& there) { start_decnet(there); }).passed());
  }

  void SetUp() override {
    NodeTest::SetUp();
    start_decnet(self);
  }

  void delivers_as_one_message() {
    Signal ready;
    Child there = other.run([&] {
      ASSERT_EQ(Resource().open("READER"), rc::ok);
      ready.post();
      const Message message = take_from(*find_resource("DATA"), patience).message;
      ASSERT_TRUE(message);
      EXPECT_EQ(message->MSGTYPE, MessageType::data);
      EXPECT_EQ(as_text(message->data()), text_of(5'000));
    });
    ASSERT_TRUE(ready.wait());
    EXPECT_EQ(ask(self, "DATA.NODEB", text_of(5'000)).result, rc::ok);
    EXPECT_TRUE(there.passed());
  }

  Node other{"NODEB"};
};

class RecordsPartners : public DataPartners {
  int framing() const override { return 1; }
};
class RecordPartners : public DataPartners {
  int framing() const override { return 2; }
};

TEST_F(RecordsPartners, DeliverTheirDataAsOneMessage) { delivers_as_one_message(); }

TEST_F(RecordPartners, DeliverTheirDataAsOneMessageUpToTheLongestRecord) {
  delivers_as_one_message();
  EXPECT_EQ(ask(self, "DATA.NODEB", text_of(61'441)).result, rc::too_long_for_transport);
}

// NODEA's partners are NODEB and EARLY, whose links the test takes and answers itself.
class SlowPeer : public NodeTest {
 protected:
  void prepare() override {
    put_on_decnet(node, decnet_partner("NODEB") + decnet_partner("EARLY"));
    put_on_decnet(other, decnet_partner("NODEA") + std::string(echo_definition));
    other.start();
    EXPECT_TRUE(run_on(other, [](const Resource& there) { start_decnet(there); }).passed());
  }

  void SetUp() override {
    NodeTest::SetUp();
    start_decnet(self);
  }

  void send_early(std::uint16_t first_word, std::string_view data) const {
    Message message = new_message(MessageType::data, self.name(), "ECHO.EARLY", text_bytes(data));
    message->priority = first_word;
    ASSERT_EQ(deliver(message), rc::ok);
  }

  // Takes NODEA's call and reads its connect, which waits for an answer.
  RawConnection called() const {
    RawConnection early = listener.take();
    const auto connect = early.receive_frame();
    EXPECT_TRUE(connect && decnet::connect_in(*connect));
    return early;
  }

  // Requests for ECHO.EARLY that do not wait for their answers. It stays where it was made.
  class Requests {
   public:
    explicit Requests(const Resource& self) {
      for (std::size_t index = 0; index < exchanges_.size(); ++index) {
        Call& block = blocks_.emplace_back(self.name(), "ECHO.EARLY", no_wait);
        exchanges_[index] = {text.size(), text.data(), answers_[index].size(), answers_[index].data()};
        EXPECT_EQ(QEL_SNDREC(&block, &exchanges_[index]), rc::sent_without_waiting);
      }
    }

    void are_all_answered(Result result) {
      for (Call& block : blocks_) {
        block.answer_wanted = 0;
        block.timeout = patience;
        EXPECT_EQ(QEL_QUERY(&block), result);
      }
    }

   private:
    static constexpr std::string_view text = "waits";
    std::list<Call> blocks_;
    std::array<SendReceiveBlock, 3> exchanges_;
    std::array<std::array<char, text.size()>, 3> answers_{};
  };

  static void answer(const RawConnection& early, decnet::FrameKind kind) {
    early.write(as_text(decnet::frame_bytes(kind)));
  }

  const RawListener listener{early_port};
  Node other{"NODEB"};
};

TEST_F(SlowPeer, ItsMessagesGoSmallestFirstWordFirstAndItHoldsUpNoOtherLink) {
  // All sent before the link is up, so all wait on its queue.
  const std::pair<std::uint16_t, std::string_view> sent[] = {
      {30, "a"}, {10, "b"}, {20, "c"}, {10, "d"}, {0, "e"}};
  for (const auto& [first_word, data] : sent) send_early(first_word, data);
  RawConnection early = called();
  // The request for NODEB comes after them, and its own link serves it while EARLY's connect waits.
  EXPECT_EQ(ask(self, "ECHO.NODEB", "text"), (Reply{rc::ok, "TEXT"}));
  answer(early, decnet::FrameKind::confirm);
  std::vector<std::string> arrived;
  for (std::size_t count = 0; count < std::size(sent); ++count) {
    const auto record = early.receive_frame();
    ASSERT_TRUE(record && decnet::kind_of(*record) == decnet::FrameKind::record);
    const auto* message = record_in<MessageHeader>(ByteView(record->payload));
    ASSERT_TRUE(message);
    arrived.emplace_back(as_text(message->data()));
  }
  EXPECT_THAT(arrived, testing::ElementsAre("e", "b", "d", "c", "a"));
  EXPECT_EQ(links_in_use(), 2);
  // The receiver tells the sender of the link's end, and the connection goes.
  early.close();
  EXPECT_TRUE(eventually([] { return links_in_use() == 1; }));
}

TEST_F(SlowPeer, RequestsWaitingForALinkThatFailsAreAllAnswered) {
  Requests requests(self);
  RawConnection early = called();
  EXPECT_EQ(ask(self, "ECHO.NODEB", "text"), (Reply{rc::ok, "TEXT"}));
  answer(early, decnet::FrameKind::refuse);
  requests.are_all_answered(rc::network_command_failed);
  EXPECT_EQ(links_in_use(), 1);
  // The next message makes a new connection.
  send_early(ordinary_priority, "again");
  const RawConnection again = called();
}

TEST_F(SlowPeer, RequestsQueuedWhenItsLinkGoesAreAllAnswered) {
  send_early(ordinary_priority, "first");
  RawConnection early = called();
  answer(early, decnet::FrameKind::confirm);
  // Far more than the link holds while EARLY reads nothing, so that the sender waits in a send, while the
  // requests wait on the queue behind them.
  for (int count = 0; count < 100; ++count) send_early(ordinary_priority, text_of(60'000));
  Requests requests(self);
  EXPECT_EQ(ask(self, "ECHO.NODEB", "text"), (Reply{rc::ok, "TEXT"}));
  early.reset();
  requests.are_all_answered(rc::network_command_failed);
  EXPECT_TRUE(eventually([] { return links_in_use() == 1; }));
}

// NODEA reaches NODEB over NetBIOS, and NODEB reaches NODEC over DECnet; routes lead from each end through
// NODEB.
class MixedNodes : public NodeTest {
 protected:
  void prepare() override {
    list_addresses(node);
    node.define(read_file(samples / "nodea.toml"));
    list_addresses(middle);
    put_on_decnet(middle, decnet_partner("NODEC"));
    middle.define("[[adapter]]\nname = 'LAN0'\n[[local_name]]\nname = 'NODEB.LAN0'\nadapter = 'LAN0'\n" +
                  partner("NODEA"));
    // The sample's partner gets the router as its receiver.
    list_decnet_nodes(far);
    far.define(read_file(samples / "dnet-nodec.toml"));
    far.define(
        "[[queue]]\nname = 'SMALL'\nelements = 4\nelement_size = 10\nkey = {length = 4}\n"
        "[[queue]]\nname = 'LARGE'\nelements = 4\nelement_size = 50000\nkey = {length = 4}");
    for (Node* member : {&middle, &far}) {
      member->start();
      EXPECT_TRUE(run_on(*member, [](const Resource& there) { start_decnet(there); }).passed());
    }
  }

  const std::filesystem::path samples = SAMPLES;
  Node middle{"NODEB"};
  Node far{"NODEC"};
};

TEST_F(MixedNodes, AQueueTwoNodesAwayIsUsedThroughTheNodeBetween) {
  load_routes(node, samples / "nodea.rte");
  load_routes(far, samples / "nodec.rte");
  adds_and_reads(self, "SMALL.NODEC", 10);
  adds_and_reads(self, "LARGE.NODEC", 50'000);
}

// A node that the table does not list has no DECnet.
// The network block comes from one run of the definitions, its partner from a later one.
class LaterPartner : public NodeTest {
  void prepare() override {
    put_on_decnet(node, "");
    node.define("[[partner]]\nname = 'NODEB.DN0'\nadapter = 'DN0'\n");
  }
};

TEST_F(LaterPartner, GetsTheSettingsOfItsNetworkBlock) {
  start_decnet(self);
  ASSERT_TRUE(eventually([] { return find_resource("NODEB.DN0")->started(); }));
  EXPECT_EQ(resource_part(find_resource("NODEB.DN0")->live<NetworkNameRecord>()->receiver), "QELICR00");
}

class UnlistedNode : public NodeTest {
  void prepare() override { node.define("[[adapter]]\nname = 'DN0'\nowner = 'QELDNR00'\n"); }
};

TEST_F(UnlistedNode, TheTransportSaysSoAndEnds) {
  EXPECT_EQ(self.start_resource(make_name("QELDNR00").view(), "", patience), transport::msg::decnet_absent);
  EXPECT_TRUE(gets_logged(self, transport::msg::decnet_absent));
  EXPECT_TRUE(wait_until_ended("QELDNR00"));
}

}  // namespace
}  // namespace qel::test
