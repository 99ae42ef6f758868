// What the transport and the router make of the things that a partner sends.
#include <random>

#include "transport/qelnbr00/parameters.h"
#include "transport/qelnbr00/peer_fixture.h"

namespace qel::transport {
namespace {

using testing::Contains;
using testing::HasSubstr;

class Arrivals : public PeerTest {};

// Each fault spoils one otherwise good request. Its session must end without an answer, while a
// session of another partner goes on working.
TEST_F(Arrivals, AnUnsoundMessageCostsOnlyItsOwnSession) {
  const RawConnection bystander = session_as("EARLY");
  // A request without data takes 154 bytes: 150 for header and routing area, and 4 for the data
  // length, which counts itself. So a message length of 149 is one too short, a data length of 3
  // is less than its own word, and a cut at 152 bytes goes through that word. A length of 65,536
  // is one above the longest message.
  const std::function<void(Wire&)> faults[] = {
      [](Wire& wire) { wire->routing_offset = 60'000; },
      [](Wire& wire) { wire->routing_offset = 0; },
      [](Wire& wire) { wire->MSGFLAGS = Flags<MessageFlag>::from_word(2); },
      [](Wire& wire) { wire->priority = 128; },
      [](Wire& wire) { wire->MSGLEN = 149; },
      [](Wire& wire) { wire->MSGLEN = 65'536; },
      [](Wire& wire) { wire->MSGDATAOFF = 110; },
      [](Wire& wire) { wire->data_part_length() = 3; },
      [](Wire& wire) { ++wire->data_part_length(); },
      [](Wire& wire) { wire.bytes.resize(152); },
      [](Wire& wire) { wire.bytes.clear(); },
      [](Wire& wire) { wire->MSGTYPE = MessageType::session_control; },
      [](Wire& wire) { wire.bytes = open_accepted.body, wire->MSGDATAOFF = 112; },
  };
  for (const auto& spoil : faults) {
    const RawConnection peer = session_as("PEER");
    Wire wire = Wire::request("X.PEER", "ECHO.NODEA", "text");
    spoil(wire);
    peer.send(wire.bytes);
    EXPECT_EQ(peer.receive(), std::nullopt) << "fault " << &spoil - faults;
    expect_working(bystander, "EARLY");
  }
  // One entry for each fault, so no fault was taken for some other failure and the bystander
  // caused none.
  EXPECT_EQ(test::logged(self, rc::invalid_message).size(), std::size(faults));
}

TEST_F(Arrivals, AMessageMustBeAsLongAsItSays) {
  const RawConnection peer = session_as("PEER");
  // With the 154 bytes that surround the data, this fills a buffer of the smallest size exactly.
  // One byte more no longer fits such a buffer and has to be received in parts.
  constexpr std::size_t just_fits = Parameters::smallest_buffer - 154;
  for (const std::size_t length : {std::size_t{0}, just_fits, just_fits + 1, std::size_t{65'535 - 154}}) {
    expect_working(peer, "PEER", length);
  }
  // The header keeps its announced length while the bytes sent differ. The first pair announces
  // 102 + 154 = 256 bytes, hex 0100, and sends 266, hex 010A, which is the log text looked for
  // below.
  for (const auto& [length, surplus] : {std::pair{102, 10}, {102, -10}, {102, 9000}, {5000, 1}, {5000, -1}}) {
    Wire wire = Wire::request("X.PEER", "ECHO.NODEA", std::string(length, 'x'));
    wire.bytes.resize(wire.bytes.size() + surplus);
    peer.send(wire.bytes);
    Wire answer = Wire::from(peer);
    EXPECT_EQ(answer->MSGRC, rc::network_command_failed);
    EXPECT_EQ(answer->sequence, 77U);
    // The answer is made from the header of the faulty message alone, so no data come back.
    EXPECT_EQ(answer.bytes.size(), header_area_size);
  }
  EXPECT_THAT(texts_logged(rc::wrong_message_length),
              Contains(HasSubstr("0100 (hex) came with 010A bytes from PEER")));
  // Unlike an unsound header, a wrong length does not cost the session.
  expect_working(peer, "PEER");
}

TEST_F(Arrivals, TheRouterTrustsNeitherPointersNorNoticesNorLocalSenders) {
  const RawConnection peer = session_as("PEER");
  // Nothing is read back here. An answer to one of these would come before those expected below,
  // and a delivered one would reach `self` before the honest message.
  for (const int type : {0, 108, 110, 260, 774}) {
    Wire notice = Wire::request("X.PEER", self.name(), "");
    notice->MSGTYPE = MessageType(type);
    peer.send(notice.bytes);
  }
  // A partner may not give a sender that belongs to NODEA, in either case of letters, nor one that
  // names no node.
  for (const char* sender : {"X.NODEA", "X.QELNODE", "x.nodea", "SECURITY"}) {
    Wire forged = Wire::request("X.PEER", self.name(), "");
    forged->MSGSRC = sender;
    peer.send(forged.bytes);
    EXPECT_EQ(Wire::from(peer)->MSGRC, rc::unknown_caller) << sender;
  }

  Wire wire = Wire::request("X.PEER", self.name(), "honest");
  wire->MSGTYPE = MessageType::data;
  // These fields mean something only inside one node, or are for the receiving side to fill in.
  // All get misleading values, and the checks after the delivery show that each was replaced.
  wire->MSGSRCCB = wire->MSGDSTCB = test::find_resource("QELIRR00");
  wire->MSGFLAGS.set({MessageFlag::from_disk_queue, MessageFlag::data_only});
  wire->disk_queue_record = 9;
  wire->MSGARCH = 4;
  // The message claims to come from EARLY, though it travels on PEER's session; the session
  // decides.
  routing_area(*wire)->sending_side = "EARLY";
  peer.send(wire.bytes);
  Wire receipt = Wire::from(peer);
  EXPECT_EQ(receipt->MSGTYPE, answer_to(MessageType::data));
  EXPECT_EQ(receipt->MSGRC, rc::ok);

  const auto [result, message] = self.take(test::patience);
  ASSERT_EQ(result, rc::ok);
  EXPECT_EQ(as_text(message->data()), "honest");
  EXPECT_EQ(message->MSGFLAGS.word(), Flags(MessageFlag::from_other_node).word());
  EXPECT_EQ(message->MSGSRCCB, test::find_resource("PEER.LAN0"));
  EXPECT_EQ(message->MSGDSTCB, &self.entry());
  EXPECT_EQ(message->disk_queue_record, 0);
  EXPECT_EQ(message->MSGARCH, own_representation);
  EXPECT_EQ(routing_area(*message)->sending_side, "PEER");
}

TEST_F(Arrivals, TheRouterForwardsAndAnswersWhatItCannotDeliver) {
  const RawConnection peer = session_as("PEER"), next = session_as("EARLY");
  // The last case names a reachable node, as the forwarding below shows, but has used up its 16
  // hops. This limit keeps a message from circling between nodes for ever.
  const std::tuple<const char*, int, Result> failures[] = {
      {"NOBODY.NODEA", 0, rc::unknown_destination}, {"X.NOWHERE", 0, rc::unknown_destination},
      {"QELIRR10.NODEA", 0, rc::not_running},       {"QELICR01.NODEA", 0, rc::not_served},
      {"LAN0.NODEA", 0, rc::not_in_directory},      {"Y.EARLY", 16, rc::unknown_destination},
  };
  for (const auto& [target, hops, result] : failures) {
    Wire wire = Wire::request("X.PEER", target, "text");
    wire->hops = hops;
    peer.send(wire.bytes);
    EXPECT_EQ(Wire::from(peer)->MSGRC, result) << target;
  }
  peer.send(Wire::request("X.PEER", "Y.EARLY", "onward").bytes);
  Wire forwarded = Wire::from(next);
  EXPECT_EQ(forwarded.data(), "onward");
  EXPECT_EQ(forwarded->hops, 1);
  // Each node that forwards writes itself in as the sending side, so the next one sees its
  // neighbour and not the first sender.
  EXPECT_EQ(routing_area(*forwarded)->sending_side, "NODEA");
  EXPECT_EQ(routing_area(*forwarded)->receiving_side, "EARLY");

  // An answer to a node without a route goes back the way its request came.
  expect_working(peer, "FARAWAY");
}

TEST_F(Arrivals, RandomDamageEndsNoProgram) {
  const RawConnection bystander = session_as("EARLY");
  expect_working(bystander, "EARLY");
  // A program that had died and been started again would have another process id, so equal ids at
  // the end prove that both survived.
  const pid_t transport = test::process_of("QELNBR00"), router = test::process_of("QELICR01");
  // The fixed seed gives the same damage on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 150; ++round) {
    RawConnection peer = session_as("PEER");
    for (int i = 0; i < 4; ++i) {
      Wire wire = Wire::request("X.PEER", "NOBODY.NODEA", std::string(random() % 1000, 'r'));
      // The first 154 bytes are the header, the routing area and the data length, which the
      // receiver interprets. They are there even when the random text is empty.
      for (int damage = 0; damage < 4; ++damage) wire.bytes[random() % 154] = static_cast<char>(random());
      peer.send(wire.bytes);
    }
    // These few bytes are no sound message, so they make the transport end the session if the
    // damage has not. Without them the loop below could wait for ever.
    peer.send("the end");
    while (peer.receive()) {
    }
  }
  expect_working(bystander, "EARLY");
  EXPECT_EQ(test::process_of("QELNBR00"), transport);
  EXPECT_EQ(test::process_of("QELICR01"), router);
}

class DataOnly : public PeerTest {
  void prepare() override { connect_to(test::partner("PEER", "data_only = true")); }
};

TEST_F(DataOnly, BareDataTravelBothWays) {
  Resource like_the_local_name;
  ASSERT_EQ(like_the_local_name.open("NODEA"), rc::ok);
  const test::RawListener listener(test::port_of("PEER"));
  // No session exists yet, so this first message makes the transport call PEER.
  post("DEVICE.PEER", "first");
  const RawConnection called = listener.answer("PEER", "NODEA");
  EXPECT_EQ(called.receive()->body, "first");
  // Bare data travel without a header, so all 65,535 bytes can be data, where a full message
  // leaves room for 154 fewer.
  const std::string longest(65'535, 'l');
  EXPECT_EQ(self.send("DEVICE.PEER", text_bytes(longest), test::patience), rc::ok);
  EXPECT_EQ(called.receive()->body, longest);

  // A new call replaces the old session, and gets no open answer.
  const RawConnection calling = call_as("PEER");
  EXPECT_EQ(called.receive(), std::nullopt);
  for (const std::string& data : {std::string("short"), longest}) {
    calling.send(data);
    const Message message = like_the_local_name.take(test::patience).message;
    ASSERT_TRUE(message);
    EXPECT_EQ(message->MSGTYPE, MessageType::data);
    EXPECT_EQ(message->MSGSRC, "PEER.LAN0");
    EXPECT_EQ(as_text(message->data()), data);
  }

  ASSERT_EQ(self.stop_resource("PEER.LAN0", test::patience), rc::ok);
  EXPECT_EQ(calling.receive(), std::nullopt);
  // The partner's name runs again, so that the last call fails only because QELICR00 is stopped.
  // Its caller sees the session end and gets no bytes.
  ASSERT_EQ(self.start_resource("PEER.LAN0", "", test::patience), rc::ok);
  ASSERT_EQ(self.stop_resource("QELICR00.NODEA", test::patience), rc::ok);
  EXPECT_EQ(call_as("PEER").receive(), std::nullopt);
}

}  // namespace
}  // namespace qel::transport
