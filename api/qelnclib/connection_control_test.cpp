// The kit of a communication program, on a running node.
#include <gmock/gmock.h>

#include <thread>

#include "qel/connection/msg.h"
#include "qel/connection_control.h"
#include "qel/core.h"
#include "tests/network/network.h"

namespace qel::connection {
namespace {

using test::patience;

class ConnectionControl : public test::NodeTest {};

// The tag travels in the message's data, so a test can tell messages of equal priority apart once
// they come back from the queue.
Message with_priority(std::uint16_t priority, std::uint16_t tag) {
  Message message = new_message(MessageType::data, "TESTER", "TESTER", sizeof tag);
  message->priority = priority;
  std::memcpy(message->data().data(), &tag, sizeof tag);
  return message;
}

std::uint16_t tag_of(MessageHeader& message) {
  std::uint16_t tag = 0;
  std::memcpy(&tag, message.data().data(), sizeof tag);
  return tag;
}

// One chain of three ICCBs serves the whole test, so the steps build on each other: the ids, ages
// and flags set early decide what later searches find.
TEST_F(ConnectionControl, IccbsAreFoundByIdNameAndAgeAndHoldMessagesByPriority) {
  ProgramBlock owner{};
  // QELNCRELICCB takes the same field of the owner as its chain head, so the releases at the end
  // work on this very chain.
  Far<void>* head = reinterpret_cast<Far<void>*>(&owner.iccbs);
  ICCB *first = nullptr, *second = nullptr, *third = nullptr, *found = nullptr;
  ASSERT_EQ(QELBLDICCB(&first, "LOCALA  ", "REMOTEA ", head), rc::ok);
  ASSERT_EQ(QELBLDICCB(&second, "LOCALB  ", "REMOTEA ", head), rc::ok);
  ASSERT_EQ(QELBLDICCB(&third, "LOCALA  ", "REMOTEC ", head), rc::ok);
  // The first id has a bit above the low 16, which the search must ignore. The third has the top
  // bit of its low word set, which matters when it is rebuilt.
  first->id = 0x1'0007;
  second->id = 8;
  third->id = 0x8009;

  EXPECT_EQ(QELFINDICCBC(&found, head, 7), rc::ok);
  EXPECT_EQ(found, first);
  EXPECT_EQ(QELFINDICCBC(&found, head, 10), rc::not_listed);
  EXPECT_EQ(QELGNTICCBLR(&found, nullptr, head, "LOCALA  "), rc::ok);
  EXPECT_EQ(found, third) << "the newest stands first";
  // The last hit goes back in as the starting point, so the search moves on from the third ICCB
  // past the second to the first.
  EXPECT_EQ(QELGNTICCBLR(&found, found, head, "LOCALA  "), rc::ok);
  EXPECT_EQ(found, first);
  EXPECT_EQ(QELGNTICCBLR(&found, found, head, "LOCALA  "), rc::not_listed);
  EXPECT_EQ(QELGNTICCBRR(&found, nullptr, head, "REMOTEA "), rc::ok);
  EXPECT_EQ(found, second);

  // No ICCB is marked reusable yet, so there is no candidate, whatever the ages.
  EXPECT_EQ(QELFINDOLDICCB(&found, head), rc::not_listed);
  first->flags = IccbFlag::reusable;
  second->flags = IccbFlag::reusable;
  // The third is the oldest with 50 but is in use, so the choice lies between 100 and 200 and
  // falls on the first.
  third->flags = {IccbFlag::reusable, IccbFlag::in_use};
  first->built = 100;
  second->built = 200;
  third->built = 50;
  EXPECT_EQ(QELFINDOLDICCB(&found, head), rc::ok);
  EXPECT_EQ(found, first);

  third->next_first_name = "LOCALD";
  ASSERT_EQ(QELRBLDICCB(third), rc::ok);
  // The low word 0x8009 is negative as a signed 16-bit number, so the upper half fills with ones.
  EXPECT_EQ(third->id, 0xFFFF'8009u);
  EXPECT_EQ(third->first_name, "LOCALD");
  EXPECT_FALSE(third->flags.has(IccbFlag::reusable));

  std::uint16_t tag = 0;
  // The tags count arrivals from 1: tag 1 has priority 5, tag 2 has 3, tag 3 has 5 and tag 4 has
  // 1.
  for (const std::uint16_t priority : {5, 3, 5, 1}) {
    ASSERT_EQ(QELPUTM2(nullptr, second, with_priority(priority, ++tag).release()), rc::ok);
  }
  std::vector<std::uint16_t> taken;
  MessageHeader* message = nullptr;
  while (QELGETM2(nullptr, second, &message) == rc::ok) {
    taken.push_back(tag_of(*message));
    // QELGETM2 has unlinked the message, so nothing else would free it.
    QEL_FREEMAIN(message);
  }
  EXPECT_THAT(taken, testing::ElementsAre(4, 2, 1, 3)) << "1, 3, then the two fives in arrival order";

  // A release answers what waits for an answer and frees the rest.
  ASSERT_EQ(QELPUTM2(nullptr, second, with_priority(20, 9).release()), rc::ok);
  void* next = nullptr;
  // The rebuild keeps the id 8 and the queue, so the release still has a message to dispose of.
  ASSERT_EQ(QELRBLDICCB(second), rc::ok);
  EXPECT_EQ(QELNCRELICCB(second, &owner, rc::stopping), rc::ok);
  EXPECT_EQ(QELFINDICCBC(&found, head, 8), rc::not_listed);
  // The block is already freed, but just its address is compared; its link would be read only on a
  // match.
  EXPECT_EQ(QELDCHAINNTE(second, head), rc::not_listed);
  // Walks what is left from the head: the third, then the first, then the end, with the second
  // gone from between them.
  ASSERT_EQ(QELGETNNTE(&next, nullptr, head), rc::ok);
  EXPECT_EQ(next, third);
  ASSERT_EQ(QELGETNNTE(&next, next, head), rc::ok);
  EXPECT_EQ(next, first);
  EXPECT_EQ(QELGETNNTE(&next, next, head), msg::end_of_chain);
  EXPECT_EQ(next, nullptr);
  EXPECT_EQ(QELNCRELICCB(first, &owner, rc::ok), rc::ok);
  EXPECT_EQ(QELNCRELICCB(third, &owner, rc::ok), rc::ok);
}

// Follows one request through the whole path: a client sends it, the server takes it and queues it
// on an ICCB, and the release of that ICCB sends the answer.
TEST_F(ConnectionControl, AReleaseAnswersAQueuedRequestWithItsCode) {
  Resource server;
  ASSERT_EQ(server.open("COMMPROG"), rc::ok);
  Call call = self.call("COMMPROG.QELNODE", patience);
  test::Signal queued;
  std::atomic<Result> answered = rc::ok;
  // The request waits for its answer, and that answer comes from the release further down, so the
  // two sides need separate threads.
  std::jthread requester([&] {
    Message request = new_message(MessageType::data, self.name(), "COMMPROG.QELNODE", 4);
    answered = transact(call, std::move(request), nullptr);
  });
  Taken taken = server.take(patience);
  ASSERT_TRUE(taken.message);
  ProgramBlock owner{};
  ICCB* iccb = nullptr;
  ASSERT_EQ(QELBLDICCB(&iccb, "A       ", "B       ", reinterpret_cast<Far<void>*>(&owner.iccbs)), rc::ok);
  // `release()` hands the message to the queue; from here the ICCB's release disposes of it, not
  // `taken`.
  ASSERT_EQ(QELPUTM2(nullptr, iccb, taken.message.release()), rc::ok);
  ASSERT_EQ(QELNCRELICCB(iccb, &owner, rc::stopping), rc::ok);
  // The result is stored when `transact` returns, so the thread has to end before it is compared.
  requester.join();
  EXPECT_EQ(answered, rc::stopping);
}

// The two partners differ by one letter after NODEB, which checks that a name has to end at the
// dot and not merely begin alike.
TEST_F(ConnectionControl, NetworkNamesAreFoundByTheirResourcePart) {
  node.define(
      "[[adapter]]\nname='LAN0'\n[[partner]]\nname='NODEB.LAN0'\nadapter='LAN0'\n"
      "[[partner]]\nname='NODEBX.LAN0'\nadapter='LAN0'\n");
  DirectoryEntry* found = nullptr;
  // The partner is defined but not started, so this look-up reports a stopped name, while
  // QELGETSTOPCCB below returns the same entry.
  EXPECT_EQ(QELNCGETCCB(&found, nullptr, "NODEB   ", 1), rc::network_name_stopped);
  EXPECT_EQ(QELNCGETCCB(&found, nullptr, "NODEC   ", 1), rc::not_in_directory);
  ASSERT_EQ(QELGETSTOPCCB(&found, nullptr, "NODEB   ", 1), rc::ok);
  EXPECT_EQ(found->name, "NODEB.LAN0");
  EXPECT_EQ(QELGETSTOPCCB(&found, nullptr, "NODEB   ", 0), rc::not_in_directory)
      << "a partner, not a local name";
}

class OnTheNetwork : public test::NodeTest {
 protected:
  void prepare() override { test::put_on_network(node, test::partner("NODEB")); }
};

// Takes one partner through running, stopped and running again. The look-up needs a started entry,
// hence the waits before each successful one.
TEST_F(OnTheNetwork, APartnerIsFoundWhileItRunsAndRefusedWhileStopped) {
  ASSERT_TRUE(test::wait_until_started("NODEB.LAN0"));
  DirectoryEntry* found = nullptr;
  ASSERT_EQ(QELNCGETCCB(&found, nullptr, "NODEB   ", 1), rc::ok);
  EXPECT_EQ(found->name, "NODEB.LAN0");
  ASSERT_EQ(self.stop_resource("NODEB.LAN0", patience), rc::ok);
  EXPECT_EQ(QELNCGETCCB(&found, nullptr, "NODEB   ", 1), rc::network_name_stopped);
  // A refusal also clears the pointer that the earlier look-up had filled.
  EXPECT_EQ(found, nullptr);
  ASSERT_EQ(self.start_resource("NODEB.LAN0", "", patience), rc::ok);
  ASSERT_TRUE(test::wait_until_started("NODEB.LAN0"));
  ASSERT_EQ(QELNCGETCCB(&found, nullptr, "NODEB   ", 1), rc::ok);
  EXPECT_EQ(found->name, "NODEB.LAN0");
}

TEST_F(ConnectionControl, StartsAndStopsAnOnDemandResource) {
  node.define("[[program]]\nname='ONDEMAND'\nprogram='puppet'\non_demand=true\n");
  RESNAME caller = self.name(), target = "ONDEMAND.QELNODE";
  // QELNCREQ returns ok for a function it does not know without asking the core for anything, so
  // this ok does not mean that something was started.
  EXPECT_EQ(QELNCREQ(ResourceRequest(3), caller.data(), target.data(), 0, patience), rc::ok);
  // The 1 asks for an acknowledgement, which arrives as a message in the caller's own queue and is
  // taken next.
  ASSERT_EQ(QELNCREQ(ResourceRequest::start, caller.data(), target.data(), 1, patience), rc::ok);
  const Taken acknowledged = self.take(patience);
  ASSERT_TRUE(acknowledged.message);
  EXPECT_EQ(acknowledged.message->MSGTYPE, MessageType::start_ack);
  ASSERT_TRUE(test::wait_until_started("ONDEMAND"));
  ASSERT_EQ(QELNCREQ(ResourceRequest::stop, caller.data(), target.data(), 0, patience), rc::ok);
  ASSERT_TRUE(test::wait_until_ended("ONDEMAND"));
}

TEST_F(ConnectionControl, AMessageThatCarriesItsDataAlonePassesOnWhatFollowsItsHeader) {
  // The data size is chosen so that the header area, the four bytes of the data part's length and
  // the data make 400 together.
  Message message = new_message(MessageType::data, "TESTER", "TESTER", 400 - header_area_size - 4);
  ASSERT_EQ(message->MSGLEN, 400u);
  void* data = nullptr;
  std::uint32_t length = 0;
  QELNCOUTSRV(&data, &length, message.get());
  EXPECT_EQ(data, message.get());
  EXPECT_EQ(length, 400u);
  message->MSGFLAGS.set(MessageFlag::data_only);
  QELNCOUTSRV(&data, &length, message.get());
  // 154 is the header area plus the four length bytes, and 400 - 154 leaves 246. Without the flag
  // the whole message was passed on.
  EXPECT_EQ(data, reinterpret_cast<std::byte*>(message.get()) + 154);
  EXPECT_EQ(length, 246u);
  std::uint32_t seconds = 0;
  EXPECT_EQ(QELTSEC(&seconds), rc::ok);
  // The two clock readings may fall on either side of a full second, so a small difference is
  // allowed.
  EXPECT_NEAR(seconds, static_cast<std::uint32_t>(std::time(nullptr)), 2);
}

// The reset ends its process, so it runs in a child, and the test looks at the exit status from
// outside.
TEST_F(ConnectionControl, AResetStopsTheNodeAndEndsTheProgram) {
  test::Child program = node.run([&] {
    Resource client;
    ASSERT_EQ(client.open("RESETTER"), rc::ok);
    RSTIAPX286();
    ADD_FAILURE() << "the reset returned";
  });
  int status = 0;
  ASSERT_EQ(::waitpid(program.id(), &status, 0), program.id());
  // Status 1 is what RSTIAPX286 passes to `_Exit` once the node is gone.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_NE(node.qel({"status"}).exit_code, 0) << "the node is down";
}

}  // namespace
}  // namespace qel::connection
