// Opening, refusing, displacing and losing sessions.
#include <future>

#include "qel/exceptions.h"
#include "transport/qelnbr00/peer_fixture.h"

namespace qel::transport {
namespace {

using test::RawListener;

class Calls : public PeerTest {
 protected:
  // The request runs on a thread of its own, because the test has to play the partner while ask
  // still waits for the answer. The target is captured by value, so the lambda does not depend on
  // this call's parameter.
  std::future<Result> begin_request(std::string target) {
    return std::async([this, target] { return test::ask(self, target, "question").result; });
  }
};

TEST_F(Calls, MessagesWaitForTheOpenAnswerAndKeepTheirOrder) {
  const RawListener listener(test::port_of("PEER"));
  for (int i = 0; i < 50; ++i) post("X.PEER", std::to_string(i));
  const RawConnection peer = listener.answer("PEER", "NODEA");
  // Function 1 with flag 3 is a refused open answer, but reason 22 is own_call_goes_on, on which
  // Sessions::refused returns without dropping anything. The fifty waiting messages must outlast
  // it.
  peer.send(control(1, 3, 22));
  peer.send(open_accepted);
  // These are posted while the node may or may not have read the open answer yet, so the order has
  // to hold across the change from waiting to established.
  for (int i = 50; i < 100; ++i) post("X.PEER", std::to_string(i));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(Wire::from(peer).data(), std::to_string(i));

  // The overlong request is answered with an error, and the session has to remain usable
  // afterwards.
  EXPECT_EQ(test::ask(self, "X.PEER", std::string(65'535 - 153, 'x')).result, rc::too_long_for_transport);
  expect_working(peer, "PEER");
}

TEST_F(Calls, ARefusalAnswersWhatWaits) {
  const RawListener listener(test::port_of("PEER"));
  // Each pair is a reason byte and the number of the result it must become. Reasons 25 and 26
  // share 312, as both stand for network_name_not_found; 16 is in no list, so result_of hands it
  // back as the result 16.
  const std::pair<char, Result> refusals[] = {{24, 309}, {25, 312}, {26, 312}, {28, 174},
                                              {29, 308}, {16, 16},  {0, 305}};
  for (const auto& [reason, result] : refusals) {
    // A refusal drops the session, so every round makes the node call again and the listener
    // answer a new connection.
    auto request = begin_request("X.PEER");
    listener.answer("PEER", "NODEA").send(control(1, 3, reason));
    EXPECT_EQ(request.get(), result);
    EXPECT_TRUE(test::gets_logged(self, result));
  }
  // A table that is full at the partner is logged with the remote name last. Had the node's own
  // table been full, log_session_failure would have put NODEA there.
  EXPECT_THAT(texts_logged(rc::session_table_full),
              testing::ElementsAre(testing::EndsWith("NODEA PEER PEER")));
}

TEST_F(Calls, ACallerIsRefusedUnlessItsBlockAndItsReceiverRun) {
  // No partner is defined as NODEB. Its connection ends without any open answer, and the reason
  // shows in this node's log alone.
  EXPECT_EQ(call_as("NODEB").receive(), std::nullopt);
  EXPECT_TRUE(test::gets_logged(self, rc::remote_name_undefined));
  ASSERT_EQ(self.stop_resource("EARLY.LAN0", test::patience), rc::ok);
  EXPECT_EQ(call_as("EARLY").receive(), std::nullopt);
  EXPECT_TRUE(test::gets_logged(self, rc::remote_name_stopped));
  EXPECT_EQ(test::ask(self, "X.EARLY", "").result, rc::partner_not_started);

  // A second call under a name that already has a session is closed, and the first session must
  // not suffer from it.
  const RawConnection first = session_as("PEER");
  EXPECT_EQ(call_as("PEER").receive(), std::nullopt);
  expect_working(first, "PEER");

  // EARLY has to run again before the router is stopped, or the call would fail on the stopped
  // name and never reach the check of the receiver. Reason 28 is receiver_not_running.
  ASSERT_EQ(self.start_resource("EARLY.LAN0", "", test::patience), rc::ok);
  ASSERT_EQ(self.stop_resource("QELICR01.NODEA", test::patience), rc::ok);
  EXPECT_EQ(call_as("EARLY").receive(), control(1, 3, 28));
}

TEST_F(Calls, OfTwoThatCrossTheGreaterNamesIsKept) {
  for (const std::string name : {"PEER", "EARLY"}) {
    const RawListener listener(test::port_of(name));
    post("X." + name, "waiting");
    const RawConnection from_node = listener.answer(name, "NODEA");
    const RawConnection to_node = call_as(name);
    // EARLY sorts before NODEA and PEER after it, so the two rounds cover both outcomes: the
    // node's own call survives against EARLY, the partner's against PEER.
    const bool node_wins = name < "NODEA";
    if (node_wins) {
      from_node.send(open_accepted);
    } else {
      EXPECT_EQ(to_node.receive(), open_accepted);
    }
    EXPECT_EQ(Wire::from(node_wins ? from_node : to_node).data(), "waiting");
    EXPECT_EQ((node_wins ? to_node : from_node).receive(), std::nullopt);
  }
  EXPECT_TRUE(test::eventually([] { return test::sessions_in_use() == 0; }));
}

class OneSession : public Calls {
  void prepare() override {
    connect_to(test::partner("EARLY") + test::partner("PEER") + test::partner("UNLISTED"), "sessions = 1");
  }
};

TEST_F(OneSession, AFullTableDisplacesAnEstablishedSessionOnly) {
  // The failed call must give its entry back, since the table has just this one and PEER needs it
  // next.
  EXPECT_EQ(test::ask(self, "X.UNLISTED", "").result, rc::network_name_not_found);
  const RawConnection first = session_as("PEER");
  const RawConnection second = session_as("EARLY");
  // Function 2, flag 0, reason 53 is a close request that says displaced. It arrives before the
  // connection ends, so that the partner does not take the end for a break.
  EXPECT_EQ(first.receive(), control(2, 0, 53));
  EXPECT_EQ(first.receive(), std::nullopt);

  const RawListener listener(test::port_of("PEER"));
  post("X.PEER", "displacing");
  EXPECT_EQ(second.receive(), control(2, 0, 53));
  const RawConnection third = listener.answer("PEER", "NODEA");
  // The call to PEER has no open answer yet, and such a session is not displaced. A request to
  // EARLY therefore finds the table full, and so does a call from EARLY.
  EXPECT_EQ(test::ask(self, "X.EARLY", "").result, rc::session_table_full);
  EXPECT_EQ(call_as("EARLY").receive(), std::nullopt);
  third.send(open_accepted);
  EXPECT_EQ(Wire::from(third).data(), "displacing");
  EXPECT_EQ(test::sessions_in_use(), 1);
}

class ExchangedNames : public Calls {
  void prepare() override { connect_to(test::partner("PEER", "names_exchanged = true")); }
};

TEST_F(ExchangedNames, EachDirectionHasASessionOfItsOwn) {
  const RawListener listener(test::port_of("PEER"));
  const RawConnection inward = session_as("PEER");
  inward.send(Wire::request("X.PEER", "ECHO.NODEA", "there").bytes);
  const RawConnection outward = listener.answer("PEER", "NODEA");
  outward.send(open_accepted);
  EXPECT_EQ(Wire::from(outward).data(), "THERE");
  ASSERT_EQ(self.stop_resource("NODEA.LAN0", test::patience), rc::ok);
  // Both sessions have the stopped name as their local block, so close_all_of closes both, with
  // reason 64, name_stopped.
  EXPECT_EQ(inward.receive(), control(2, 0, 64));
  EXPECT_EQ(outward.receive(), control(2, 0, 64));
}

// The test's process stands in for the exception resource.
class Losses : public Calls {
 protected:
  void SetUp() override {
    Calls::SetUp();
    node.qel({"stop", "QELECR00"});
    // The old owner must have ended before the test opens a resource under the same name.
    ASSERT_TRUE(test::wait_until_ended("QELECR00"));
    ASSERT_EQ(exceptions.open("QELECR00"), rc::ok);
  }
  void TearDown() override {
    exceptions.purge();
    Calls::TearDown();
  }

  void expect_exception(ExceptionEvent event) {
    const Message report = exceptions.take(test::patience, "QELNBR00.NODEA").message;
    ASSERT_TRUE(report);
    EXPECT_EQ(report->body<ExceptionRequest>()->exception_class, ExceptionClass::node);
    EXPECT_EQ(report->body<ExceptionRequest>()->event, event);
    EXPECT_EQ(significant(as_text(report->data().subspan(sizeof(ExceptionRequest)))), "PEER");
  }

  Resource exceptions;
};

TEST_F(Losses, OnlyABreakIsAnExceptionAndOnlyADisplacementLeavesRequestsOpen) {
  RawConnection peer = session_as("PEER");
  auto request = begin_request("X.PEER");
  Wire answer = Wire::from(peer);
  // Reason 53 ends the session as displaced, which leaves the request open; the answer may then
  // come on a later session.
  peer.send(control(2, 0, 53));
  peer.close();
  peer = session_as("PEER");
  // The captured request is turned into its own answer: source and destination change places and
  // the type becomes that of the answer.
  std::swap(answer->MSGSRC, answer->MSGDST);
  answer->MSGTYPE = answer_to(answer->MSGTYPE);
  peer.send(answer.bytes);
  EXPECT_EQ(request.get(), rc::ok);

  request = begin_request("X.PEER");
  Wire::from(peer);
  // Reason 64 ends the session as stopped, and that cancels the request at once.
  peer.send(control(2, 0, 64));
  EXPECT_EQ(request.get(), rc::cancelled);

  peer = session_as("PEER");
  request = begin_request("X.PEER");
  Wire::from(peer);
  // No close request goes ahead of this end, so the node takes it for a failure and reports it.
  peer.reset();
  EXPECT_EQ(request.get(), rc::cancelled);
  expect_exception(ExceptionEvent::failed);
  EXPECT_EQ(test::ask(self, "X.PEER", "").result, rc::network_command_failed);
  peer = session_as("PEER");
  expect_exception(ExceptionEvent::back);
}

TEST_F(Calls, APartnerThatStopsReadingLosesItsSession) {
  ASSERT_EQ(self.stop_resource("QELNBR00.NODEA", test::patience), rc::ok);
  ASSERT_EQ(self.start_resource("QELNBR00.NODEA", "STO=1", test::patience), rc::ok);
  const RawConnection stalled = session_as("PEER"), bystander = session_as("EARLY");
  const auto& queue = test::find_resource("LAN0")->live<AdapterRecord>()->queue;
  EXPECT_TRUE(test::eventually([&] {
    // Each poll fills the queue up to twenty again: with 12 waiting it posts 8. The partner never
    // reads, so the sends must at last fail.
    for (int i = queue.waiting; i < 20; ++i) post("X.PEER", std::string(60'000, 's'));
    return testing::Value(texts_logged(rc::network_command_failed),
                          testing::Contains(testing::HasSubstr("NetBIOS SEND 0005")));
  }));
  expect_working(bystander, "EARLY");
}

TEST_F(Calls, ARemoteLoggerThatIsDownDoesNotFeedTheLogForEver) {
  node.define("[logger]\nremote_logger = 'QELBLR00.PEER'");
  self.log(op::none, rc::not_served);
  ASSERT_TRUE(test::gets_logged(self, rc::network_command_failed));
  test::settled_core_memory();
  // Exactly one record: a failure to send a log record must not be logged as a further record for
  // the same logger.
  EXPECT_EQ(test::logged(self, rc::network_command_failed).size(), 1U);
}

}  // namespace
}  // namespace qel::transport
