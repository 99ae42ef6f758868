// Nodes joined only by the MAP/MMS transport, each with its own loopback address and ports.
#include <gmock/gmock.h>

#include "logging/testing/support.h"
#include "platform/mms/frames.h"
#include "qel/transport/msg.h"
#include "tests/network/network.h"

namespace qel::test {
namespace {

// PEER is the test itself, on the wire.
constexpr std::string_view map_nodes[] = {"NODEA", "NODEB", "NODEC", "PEER"};
constexpr int first_map_port = 14901;

std::string map_partner(std::string_view name, std::string_view more_fields = {}) {
  return partner_of("MAP0", name, more_fields);
}

// Says where the entities of every node listen.
void list_entities(const Node& node) { list_nodes(node, "mms", map_nodes, first_map_port); }

// Lists the entities, and defines the CACB MAP0 with the node's own name and `partners`.
void put_on_map(const Node& node, std::string_view partners, std::string_view cacb_fields = {}) {
  list_entities(node);
  define_adapter(node, "MAP0", "owner = 'QELMAR00'\n" + std::string(cacb_fields), partners);
}

// On the node that the calling process has joined.
void start_map(const Resource& self) { start_transport(self, "QELMAR00", "MAP0"); }

int associations_in_use() { return sessions_in_use("MAP0"); }

class MapNodes : public NodeTest {
 protected:
  virtual std::string partner_fields() const { return {}; }

  void prepare() override {
    put_on_map(node, map_partner("NODEB", partner_fields()) + std::string(echo_definition));
    put_on_map(other, map_partner("NODEA", partner_fields()) + std::string(echo_definition));
    other.start();
    EXPECT_TRUE(run_on(other, [](const Resource& there) { start_map(there); }).passed());
  }

  void SetUp() override {
    NodeTest::SetUp();
    start_map(self);
  }

  // A program on each node sends the other requests of these sizes, at the same moment.
  void cross(std::initializer_list<std::size_t> sizes) {
    const auto exchange = [sizes](const Resource& from, const char* target) {
      for (const std::size_t size : sizes) {
        EXPECT_EQ(ask(from, target, text_of(size)), (Reply{rc::ok, text_of(size)})) << size;
      }
    };
    EXPECT_TRUE(exchange_at_once(self, other, exchange));
  }

  Node other{"NODEB"};
};

TEST_F(MapNodes, RequestsOfAnySizeCrossEachOtherAndAreAllAnswered) {
  cross({10, 25'000, 0, 60'000});
  EXPECT_GE(associations_in_use(), 1);
  EXPECT_THAT(logged(self, rc::network_command_failed), testing::IsEmpty());
}

TEST_F(MapNodes, AKilledPartnerEndsTheOpenRequestAndServesAgainOnceRestarted) {
  Signal ready;
  Child dying = run_on(other, [&](const Resource& partner) {
    ready.post();
    ASSERT_TRUE(partner.take(patience).message);
    kill_resource("QELMAR00");
  });
  ASSERT_TRUE(ready.wait());
  EXPECT_EQ(ask(self, "PARTNER.NODEB", "text").result, rc::cancelled);
  EXPECT_TRUE(dying.passed());
  ASSERT_TRUE(eventually([] { return associations_in_use() == 0; }));

  EXPECT_TRUE(run_on(other, [](const Resource& there) { start_map(there); }).passed());
  EXPECT_EQ(ask(self, "ECHO.NODEB", "back"), (Reply{rc::ok, "BACK"}));
}

// Made from the sample definitions.
class MapSamples : public MapNodes {
  void prepare() override {
    const std::filesystem::path samples = SAMPLES;
    for (const auto& [member, file] : {std::pair{&node, "map-nodea.toml"}, {&other, "map-nodeb.toml"}}) {
      list_entities(*member);
      member->define(read_file(samples / file) + std::string(echo_definition));
    }
    other.start();
    EXPECT_TRUE(run_on(other, [](const Resource& there) { start_map(there); }).passed());
  }
};

TEST_F(MapSamples, AStopIsAcknowledgedAndEndsTheTransport) {
  EXPECT_EQ(ask(self, "ECHO.NODEB", "text"), (Reply{rc::ok, "TEXT"}));
  ASSERT_EQ(self.request_stop(make_name("QELMAR00").view(), true), rc::ok);
  const Message answer = self.take(patience).message;
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->MSGTYPE, MessageType::stop_ack);
  EXPECT_EQ(answer->body<AckBlock>()->result, rc::ok);
  EXPECT_TRUE(wait_until_ended("QELMAR00"));
}

// Partners that hold their data in another representation get the headers in transfer form.
class UnlikeMapNodes : public MapNodes {
  std::string partner_fields() const override { return "representation = 1"; }
};

TEST_F(UnlikeMapNodes, HeadersTravelInTransferFormAndComeBackWhole) { cross({25'000, 0}); }

// The test plays PEER, a partner of NODEA, frame by frame.
class MapPeer : public MapNodes {
 protected:
  void prepare() override {
    put_on_map(node, map_partner("NODEB") + map_partner("PEER") + std::string(echo_definition));
    put_on_map(other, map_partner("NODEA") + std::string(echo_definition));
    other.start();
    EXPECT_TRUE(run_on(other, [](const Resource& there) { start_map(there); }).passed());
  }

  static void write(const RawConnection& peer, mms::FrameKind kind, std::string_view bytes = {}) {
    peer.write(as_text(mms::frame_bytes(kind, text_bytes(bytes))));
  }

  static RawConnection call_nodea() {
    RawConnection peer(first_map_port);
    const mms::CallFrame call{.calling = mms::EntityName::terminated("PEER.MAP0"),
                              .called = mms::EntityName::terminated("NODEA.MAP0")};
    write(peer, mms::FrameKind::call, as_text(bytes_of(call)));
    return peer;
  }
};

TEST_F(MapPeer, PiecesThatPassTheLengthOfTheirMessageAreAnsweredAndTheRestGoesOn) {
  const RawConnection peer = call_nodea();
  const Message message = new_message(MessageType::request, "X.PEER", "ECHO.NODEA", text_bytes("pieces"));
  message->MSGFLAGS.set(MessageFlag::answer_wanted);
  message->routing_offset = sizeof(MessageHeader);
  const std::string whole(
      as_text(ByteView(reinterpret_cast<const std::byte*>(message.get()), message->MSGLEN)));
  write(peer, mms::FrameKind::piece, whole);
  write(peer, mms::FrameKind::last_piece, "beyond its length");
  EXPECT_TRUE(gets_logged(self, transport::msg::wrong_assembled_length));
  // The answer, a header alone, comes back in one piece after the call's acceptance.
  std::optional<platform::Frame> frame;
  do frame = peer.receive_frame();
  while (frame && mms::kind_of(*frame) != mms::FrameKind::last_piece);
  ASSERT_TRUE(frame);
  const auto* answer = record_in<MessageHeader>(ByteView(frame->payload));
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->is_answer());
  EXPECT_EQ(answer->MSGRC, transport::msg::wrong_assembled_length);
  EXPECT_EQ(answer->sequence, message->sequence);
  EXPECT_EQ(ask(self, "ECHO.NODEB", "on"), (Reply{rc::ok, "ON"}));
}

// NODEA sends only the data to NODEB, whose router hands them to the resource named like its local name.
class MapDataPartners : public NodeTest {
 protected:
  virtual std::string_view receiving_fields() const { return {}; }

  void prepare() override {
    put_on_map(node, map_partner("NODEB", "data_only = true"));
    put_on_map(other, map_partner("NODEA", "data_only = true\n" + std::string(receiving_fields())));
    other.start();
    EXPECT_TRUE(run_on(other, [](const Resource& there) { start_map(there); }).passed());
  }

  void SetUp() override {
    NodeTest::SetUp();
    start_map(self);
  }

  // Runs `body` on NODEB as the resource named like its local name, and returns once that is open.
  Child as_local_name(const std::function<void(const Resource&)>& body) {
    Signal ready;
    Child there = other.run([&] {
      Resource like_the_local_name;
      ASSERT_EQ(like_the_local_name.open("NODEB"), rc::ok);
      ready.post();
      body(like_the_local_name);
    });
    EXPECT_TRUE(ready.wait());
    return there;
  }

  Node other{"NODEB"};
};

// The data of 60,001 bytes may go out, but do not fit the message built on arrival.
TEST_F(MapDataPartners, DeliverTheDataAsOneMessageUpToTheLongestThatComesIn) {
  Child there = as_local_name([](const Resource& like_the_local_name) {
    for (const std::size_t size : {25'000, 60'000}) {
      const Message message = like_the_local_name.take(patience).message;
      ASSERT_TRUE(message);
      EXPECT_EQ(message->MSGTYPE, MessageType::data);
      EXPECT_EQ(message->MSGSRC, "NODEA.MAP0");
      EXPECT_EQ(as_text(message->data()), text_of(size));
    }
  });
  for (const std::size_t size : {25'000, 60'001, 60'000}) {
    EXPECT_EQ(ask(self, "DATA.NODEB", text_of(size)).result, rc::ok) << size;
  }
  EXPECT_TRUE(there.passed());
  EXPECT_EQ(ask(self, "DATA.NODEB", text_of(60'155)).result, rc::too_long_for_transport);
}

// NODEB takes NODEA's data to be in another representation, so the association converts.
class UnlikeMapDataPartners : public MapDataPartners {
  std::string_view receiving_fields() const override { return "representation = 1"; }
};

TEST_F(UnlikeMapDataPartners, GiveTheLengthOfTheDataInThePartnersForm) {
  Child there = as_local_name([](const Resource& like_the_local_name) {
    const Message message = like_the_local_name.take(patience).message;
    ASSERT_TRUE(message);
    EXPECT_EQ(message->MSGARCH, 1);
    // 25,000 bytes and the word itself, high byte first.
    const std::byte length[] = {std::byte{0}, std::byte{0}, std::byte{0x61}, std::byte{0xAC}};
    EXPECT_TRUE(std::ranges::equal(bytes_of(message->data_part_length()), length));
    EXPECT_EQ(as_text(message->data()), text_of(25'000));
  });
  EXPECT_EQ(ask(self, "DATA.NODEB", text_of(25'000)).result, rc::ok);
  EXPECT_TRUE(there.passed());
}

// NODEA has one association for two partners.
class ThreeMapNodes : public NodeTest {
 protected:
  void prepare() override {
    put_on_map(node, map_partner("NODEB") + map_partner("NODEC"), "sessions = 1");
    for (Node* partner : {&second, &third}) {
      put_on_map(*partner, map_partner("NODEA") + std::string(echo_definition));
      partner->start();
      EXPECT_TRUE(run_on(*partner, [](const Resource& there) { start_map(there); }).passed());
    }
  }

  void SetUp() override {
    NodeTest::SetUp();
    start_map(self);
  }

  Node second{"NODEB"};
  Node third{"NODEC"};
};

TEST_F(ThreeMapNodes, RequestsToEachPartnerInTurnTakeTheAssociationOver) {
  for (const std::string round : {"1", "2", "3"}) {
    EXPECT_EQ(ask(self, "ECHO.NODEB", "b" + round), (Reply{rc::ok, "B" + round}));
    EXPECT_EQ(ask(self, "ECHO.NODEC", "c" + round), (Reply{rc::ok, "C" + round}));
  }
  EXPECT_EQ(associations_in_use(), 1);
  EXPECT_THAT(logged(self, rc::network_command_failed), testing::IsEmpty());
}

}  // namespace
}  // namespace qel::test
