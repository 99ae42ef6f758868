// Starting, stopping and restarting the transport and its blocks.
#include "transport/qelnbr00/parameters.h"
#include "transport/qelnbr00/peer_fixture.h"

namespace qel::transport {
namespace {

TEST(Parameters, AreKeptInRangeAndKeepTheirValuesWhenAbsent) {
  Parameters parameters;
  // The rows build on each other: the empty text keeps the 65280 of the row before. 65281 is one
  // too many and falls back to 670 instead of being cut to the maximum.
  for (const auto& [text, size] :
       {std::pair{"RBUF=600", 670}, {"RBUF=65280", 65280}, {"", 65280}, {"RBUF=65281", 670}}) {
    parameters.apply(text);
    EXPECT_EQ(parameters.RBUF, size) << text;
  }
  parameters.apply("STO=300,NTO=30,NM8CHK=1");
  // 300 is capped at what a byte holds, the absent RTO keeps its default, and an NTO of 30 gives
  // (30 + 10) * 1000 milliseconds.
  EXPECT_EQ(parameters.STO, 255);
  EXPECT_EQ(parameters.RTO, 30);
  EXPECT_EQ(parameters.restart_interval(), 40'000);
}

class Blocks : public PeerTest {
 protected:
  Result start(std::string_view name) { return self.start_resource(name, "", test::patience); }
  Result stop(std::string_view name) { return self.stop_resource(name, test::patience); }
};

TEST_F(Blocks, AFailedStartSaysWhyAndHarmsNothingElse) {
  node.define("[[adapter]]\nname = 'LAN1'\n[[local_name]]\nname = 'UNLISTED.LAN0'\nadapter = 'LAN0'\n" +
              test::partner("NODEB", "receiver = 'MISSING'") +
              test::partner("NODEC", "outbound = 'MISSING'") +
              "[[partner]]\nname = 'PEER.TWIN'\nadapter = 'LAN0'\nautomatic = false");
  // Block, result of the start, and the number that must be logged. For NODEB and NODEC the two
  // differ: the starter gets 1611, while the log names the particular cause.
  const std::tuple<const char*, Result, Result> starts[] = {
      {"LAN1.NODEA", 311, 311},  {"UNLISTED.LAN0", 305, 305}, {"NODEB.LAN0", 1611, 322},
      {"NODEC.LAN0", 1611, 324}, {"PEER.TWIN", 315, 315},     {"EARLY.LAN0", 152, 152},
  };
  for (const auto& [name, result, logged] : starts) {
    EXPECT_EQ(start(name), result) << name;
    EXPECT_TRUE(test::gets_logged(self, logged)) << name;
    // A record must exist exactly where the start was refused; the other failures must leave none
    // behind.
    EXPECT_EQ(test::find_resource(name)->record != nullptr, result == rc::start_refused) << name;
  }
  EXPECT_EQ(start("LAN0.NODEA"), rc::start_refused);
  // NODEB.LAN0 did not start above, so its stop does not return rc::ok.
  EXPECT_EQ(stop("NODEB.LAN0"), rc::stopping);
  expect_working(session_as("EARLY"), "EARLY");

  // The transport's own start succeeds although an adapter fails.
  ASSERT_EQ(stop("QELNBR00.NODEA"), rc::ok);
  EXPECT_EQ(start("QELNBR00.NODEA"), rc::ok);
  expect_working(session_as("EARLY"), "EARLY");
}

TEST_F(Blocks, EachStopClosesTheSessionsAndCanBeUndoneAtOnce) {
  expect_working(session_as("PEER"), "PEER");
  for (const char* name : {"NODEA.LAN0", "PEER.LAN0", "LAN0.NODEA", "QELNBR00.NODEA"}) {
    // The stop in the round before has closed the last session, so every round opens its own.
    const RawConnection peer = session_as("PEER");
    ASSERT_EQ(stop(name), rc::ok) << name;
    // The peer must get the closing message before the connection ends. A stop that merely dropped
    // the session would fail here.
    EXPECT_EQ(peer.receive(), control(2, 0, 64));
    EXPECT_EQ(peer.receive(), std::nullopt);
    const bool local = name == std::string("NODEA.LAN0");
    // Asked while the block is still down, to see which reason a sender is given.
    EXPECT_EQ(test::ask(self, "X.PEER", "").result, local ? rc::local_name_stopped : rc::partner_not_started);
    ASSERT_EQ(start(name), rc::ok) << name;
  }
  expect_working(session_as("PEER"), "PEER");
}

// A sender remembers the partner it found; one that has stopped must not be used again.
TEST_F(Blocks, ASenderGoesThroughWhicheverPartnerOfTheNodeHasStarted) {
  node.define("[[adapter]]\nname = 'LAN1'\nnumber = 1\n[[partner]]\nname = 'PEER.LAN1'\nadapter = 'LAN1'");
  ASSERT_EQ(start("LAN1.NODEA"), rc::ok);
  ASSERT_TRUE(test::find_resource("PEER.LAN1")->record);
  const auto partner = [] {
    DirectoryEntry* entry = nullptr;
    EXPECT_EQ(QEL_SRCH_RD("X.PEER", Search::partner, &entry), rc::ok);
    return entry;
  };
  // The restart at the end of a round leaves both partners started again, so whichever one the
  // next round finds, the other can take its place.
  for (int round = 0; round < 3; ++round) {
    DirectoryEntry* used = partner();
    ASSERT_TRUE(used && used->record);
    ASSERT_EQ(stop(used->name.view()), rc::ok);
    DirectoryEntry* other = partner();
    EXPECT_NE(other, used);
    EXPECT_TRUE(other && other->record);
    ASSERT_EQ(start(used->name.view()), rc::ok);
  }
}

TEST_F(Blocks, AKilledTransportComesBack) {
  const RawConnection peer = session_as("PEER");
  test::kill_resource("QELNBR00");
  // Wait for the old process to lose its session first, so that the start awaited next is the new
  // one.
  EXPECT_EQ(peer.receive(), std::nullopt);
  ASSERT_TRUE(test::wait_until_started("QELNBR00"));
  expect_working(session_as("PEER"), "PEER");
  // The restart stores 1. Had it added to the count left by the killed process, this would be 2.
  EXPECT_EQ(locate_segment<NetbiosSegment>()->counter, 1);
}

TEST_F(Blocks, OnlyALocalNoticeOfAnOwnAdapterRestartsIt) {
  node.define("[[adapter]]\nname = 'LAN1'\nnumber = 1\n[[adapter]]\nname = 'LAN2'\nnumber = 2");
  // A notice is a data message from the transport to itself whose content is the far pointer to a
  // block.
  const auto notify = [](Far<DirectoryEntry> block) {
    Message notice = new_message(MessageType::data, "QELNBR00.NODEA", "QELNBR00.NODEA", bytes_of(block));
    EXPECT_EQ(deliver(notice), rc::ok);
  };
  const RawConnection peer = session_as("PEER");
  const Far<DirectoryEntry> lan1 = test::find_resource("LAN1");
  // The same kind of message for LAN1, but coming from the partner's node, so it must not start
  // the adapter.
  Wire foreign = Wire::request("QELNBR00.PEER", "QELNBR00.NODEA", as_text(bytes_of(lan1)));
  foreign->MSGTYPE = MessageType::data;
  peer.send(foreign.bytes);
  // Waits for the answer, so the foreign message has been dealt with before the local notices
  // follow.
  Wire::from(peer);
  // A pointer to no block, then a block that is not an adapter; neither may do harm or start
  // anything.
  notify(Far<DirectoryEntry>::from_value(0x8000'0001));
  notify(test::find_resource("ECHO"));
  notify(test::find_resource("LAN2"));
  // Shortens the restart interval to (-9 + 10) * 1000 milliseconds, one second. With the default
  // of 60 it would be 70 seconds.
  post("QELNBR00.NODEA", "NTO=-9");

  ASSERT_TRUE(test::wait_until_started("LAN2"));
  EXPECT_EQ(stop("LAN2.NODEA"), rc::ok);
  // LAN2's notice was sent last, so its restart shows that the earlier ones have had their turn.
  EXPECT_FALSE(lan1->record);
  EXPECT_FALSE(test::find_resource("ECHO")->record);
}

}  // namespace
}  // namespace qel::transport
