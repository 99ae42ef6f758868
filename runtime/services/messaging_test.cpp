/*
 * Runs the messaging calls against a test node, with this process holding both the sending
 * resource `self` and the receiving resource `peer_`. Most tests send a request from one, take it
 * from the queue of the other, and compare result codes and buffers on both sides. Where a call
 * blocks until the other party acts, it runs in a separate thread through std::async. Where a
 * party has to end or needs its own process, a child process of the node plays it, and the test
 * waits for it to start before sending.
 */
#include <future>

#include "qel/groups.h"
#include "qel/record_template.h"
#include "tests/node/node.h"

namespace qel {
namespace {

using namespace std::string_literals;

// The test's process is both parties.
class Messaging : public test::NodeTest {
 protected:
  // The node has to be set up before a resource can be opened on it.
  void SetUp() override {
    NodeTest::SetUp();
    ASSERT_EQ(peer_.open("PEER"), rc::ok);
  }

  // Answers as the peer. The sequence number is what ties the reply to the waiting request, so it
  // is taken from the request itself.
  Result reply_to(const MessageHeader& request, std::string_view text, Result code = rc::ok) const {
    Call block = peer_.call(request.MSGSRC.view());
    block.sequence = request.sequence;
    const ReplyBlock reply{code, static_cast<std::uint32_t>(text.size()), text.data()};
    return QEL_REPLY(&block, &reply);
  }

  Resource peer_;
  // Twice as long as the size given in exchange_, so the text stays terminated even when an answer
  // fills all 4 bytes.
  char buffer_[8]{};
  SendReceiveBlock exchange_{.buffer_size = 4, .buffer = buffer_};
};

TEST_F(Messaging, ReceiveModesAndQueuesOfTheirOwn) {
  node.define("[[message_queue]]\nname='BOX'\n");
  for (const char* text : {"abcdef", "ghijkl", "mnopqr"})
    ASSERT_EQ(peer_.send("BOX     .QELNODE", text_bytes(text)), rc::ok);
  Call block = self.call("BOX.QELNODE", no_wait);
  EXPECT_EQ(QEL_PEEK(&block), rc::message_waiting);
  TerminatedName sender;
  // Joins the result code and the received text into one string: "58ab" is code 58 with the text
  // "ab". The buffer is cleared first so that nothing remains from the call before, and sizes stay
  // at 7 or less to leave a terminator.
  const auto receive = [&](ReceiveMode mode, std::uint32_t size) {
    std::ranges::fill(buffer_, '\0');
    ReceiveBlock into{size, buffer_, &sender, mode};
    const Result result = QEL_RECEIVE(&block, &into);
    return std::to_string(result) + buffer_;
  };
  // Two of the six bytes fit. The message stays with the reader, `length` reports the full 6, and
  // the next call fetches the whole of it with `kept`.
  EXPECT_EQ(receive(ReceiveMode::keep, 2), "58ab");
  EXPECT_EQ(block.length, 6U);
  EXPECT_EQ(receive(ReceiveMode::kept, 7), "0abcdef");
  EXPECT_EQ(sender, "PEER.NODEA");
  // Cutting loses the rest: "jkl" does not come back, and the next call already meets the third
  // message.
  EXPECT_EQ(receive(ReceiveMode::cut, 3), "58ghi");
  // Discarding returns no text but still removes the message, as the empty queue shows in the next
  // call.
  EXPECT_EQ(receive(ReceiveMode::discard, 3), "58");
  EXPECT_EQ(receive(ReceiveMode::cut, 7), "4");
  // With a time to wait, the empty queue gives 102 in place of the 4 that no_wait gives.
  block.timeout = 1;
  EXPECT_EQ(receive(ReceiveMode::cut, 7), "102");
}

TEST_F(Messaging, LateAnswerIsDroppedAndOneNotWaitedForIsCollected) {
  // Compared again at the end, to show that the dropped, collected and abandoned requests leave no
  // memory behind.
  const std::size_t before = test::settled_core_memory();
  Call block = self.call("PEER.QELNODE", 1);
  EXPECT_EQ(QEL_SNDREC(&block, &exchange_), rc::timed_out);
  // The requester stopped waiting after its timeout, so the answer finds no request to belong to.
  EXPECT_EQ(reply_to(*peer_.take(no_wait).message, "late"), rc::no_such_request);

  block.timeout = no_wait;
  EXPECT_EQ(QEL_SNDREC(&block, &exchange_), rc::sent_without_waiting);
  block.answer_wanted = 0;
  EXPECT_EQ(QEL_QUERY(&block), rc::not_answered_yet);
  EXPECT_EQ(reply_to(*peer_.take(no_wait).message, "too long", 77), rc::ok);
  // The eight characters are cut to the 4 that fit, yet the replier's code 77 still arrives. This
  // query also uses the answer up, so the next one finds no request.
  EXPECT_EQ(QEL_QUERY(&block), rc::buffer_too_small);
  EXPECT_STREQ(buffer_, "too ");
  EXPECT_EQ(exchange_.answer_result, 77);
  EXPECT_EQ(QEL_QUERY(&block), rc::no_such_request);

  QEL_SNDREC(&block, &exchange_);
  // Here the query gives the request up instead of asking for its answer: it succeeds though
  // nothing was answered, and the later answer is turned away.
  block.answer_wanted = 1;
  EXPECT_EQ(QEL_QUERY(&block), rc::ok);
  EXPECT_EQ(answer(peer_.take(no_wait).message, rc::ok), rc::no_such_request);
  EXPECT_LE(test::settled_core_memory(), before);
}

TEST_F(Messaging, RefusalEndsARequestOrComesBackAndIsNeverRefusedItself) {
  auto refused = std::async(std::launch::async, [&] {
    Call block = self.call("PEER.QELNODE", test::patience);
    return QEL_SNDREC(&block, &exchange_);
  });
  // The peer receives through a call block because QEL_REJECT finds the request to refuse through
  // the same block.
  Call block = peer_.call("TESTER.QELNODE", test::patience);
  ReceiveBlock receive;
  ASSERT_EQ(QEL_RECEIVE(&block, &receive), rc::ok);
  EXPECT_EQ(QEL_REJECT(&block, &rc::stopping), rc::ok);
  EXPECT_EQ(refused.get(), rc::stopping);

  // Nobody waits for an answer to this message, so its refusal comes back to the sender as a
  // message in the queue.
  self.send("PEER.QELNODE", {});
  refuse(peer_.take(no_wait).message, rc::not_served);
  Message refusal = self.take(no_wait).message;
  ASSERT_EQ(refusal->MSGTYPE, MessageType::refusal);
  EXPECT_EQ(refusal->body<RefusalData>()->reason, rc::not_served);
  // Refusing the refusal must send nothing, or two parties could go on refusing each other without
  // end. The peer's empty queue confirms it.
  refuse(std::move(refusal), rc::not_served);
  EXPECT_EQ(peer_.take(no_wait).result, rc::queue_empty);
}

TEST_F(Messaging, ReaderSelectsBySenderCanBeWokenAndKeepsAPurgeOff) {
  self.send("PEER.QELNODE", text_bytes("first"));
  peer_.send("PEER.QELNODE", text_bytes("own"));
  // "first" arrived earlier, but the selection by sender passes over it and leaves it in the
  // queue.
  EXPECT_EQ(as_text(peer_.take(no_wait, "PEER.QELNODE").message->data()), "own");
  // No message ever comes from this sender and the wait has no limit, so the reader can return
  // only by being woken.
  auto waiting = std::async(std::launch::async, [&] { return peer_.take(forever, "NOBODY.QELNODE").result; });
  // The wake is repeated because the thread may not have begun to wait when the first one is
  // given.
  while (waiting.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
    wake_readers(peer_.entry());
  EXPECT_EQ(waiting.get(), rc::woken);
  // "first" is still queued, so the purge is refused; once it has been taken, the same call
  // succeeds.
  EXPECT_FALSE(peer_.purge_if_idle());
  EXPECT_EQ(as_text(peer_.take(no_wait).message->data()), "first");
  EXPECT_TRUE(peer_.purge_if_idle());
  EXPECT_EQ(self.send("PEER.QELNODE", {}), rc::not_running);
}

TEST_F(Messaging, RequestBuiltStepByStepIsAnsweredAndCancelledLikeAnyOther) {
  // The server answers its first request with result 5 and ends while holding the second, which is
  // how the second round comes to be cancelled.
  test::Child server = node.run([] {
    Resource own;
    ASSERT_EQ(own.open("SERVER"), rc::ok);
    own.mark_started();
    answer(own.take(forever).message, 5, 6);
    own.take(forever);
    _exit(0);
  });
  ASSERT_TRUE(test::wait_until_started("SERVER"));
  for (const Result expected : {Result{5}, rc::cancelled}) {
    Call block = self.call("SERVER.QELNODE");
    DirectoryEntry *own = nullptr, *queue = nullptr, *addressee = nullptr;
    ICB* icb = nullptr;
    std::uint32_t sequence = 0;
    // Validation returns with the entry's lock held, so the guard below adopts the lock instead of
    // taking it.
    ASSERT_EQ(QEL_VALIDATE(block.caller, block.caller->name, Validation::own, &own, nullptr), rc::ok);
    {
      const Locked lock(std::adopt_lock, own->lock);
      ASSERT_EQ(QEL_CRT_ICB(own, &icb, 0), rc::ok);
      QEL_GEN_SEQ(&sequence);
      // The same number goes into the call block, from which the header is built, and into the
      // ICB, where the answer is matched.
      block.sequence = icb->sequence = sequence;
    }

    MessageHeader* request = nullptr;
    ASSERT_EQ(QEL_VALIDATE(block.target, block.target->name, Validation::utility, &queue, &addressee),
              rc::ok);
    {
      const Locked lock(std::adopt_lock, queue->lock);
      ASSERT_EQ(QEL_BLDHDR(&request, MessageType(300), addressee, &block, 14, nullptr), rc::ok);
      // The 14 passed in for the data plus 150 bytes ahead of them.
      EXPECT_EQ(request->MSGLEN, 164U);
      request->MSGFLAGS.set(MessageFlag::answer_wanted);
      ASSERT_EQ(QEL_ADDMSG(request, queue), rc::ok);
    }

    // Both locks have been released by now; the answer could not be delivered while this process
    // waited with them held.
    ASSERT_EQ(DosSemWait(&icb->pending, test::patience), rc::ok);
    EXPECT_EQ(icb->result, expected);
    // Takes over the answer before the ICB is deleted, and frees it at the end of the round.
    const Message answered(icb->answer);
    QEL_DEL_ICB(own, icb);
  }
}

// The per-member results of a group request are part of its answer, which a failure also carries.
TEST_F(Messaging, GroupRequestsComeBackWithTheirResultsAndHaveTheirTemplates) {
  GroupMaintenance request{};
  request.group = "CREW";
  request.count = 2;
  request.function = GroupFunction::add_members;
  auto asked = std::async(std::launch::async, [&] {
    Call block = self.call("PEER.QELNODE", test::patience);
    return QEL_DISM(&block, &request);
  });
  Message taken = peer_.take(test::patience).message;
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->MSGTYPE, MessageType::group_maintenance);
  auto* body = taken->body<GroupMaintenance>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->group, "CREW");
  // The peer writes into the body of the request and sends the same message back, so the result
  // 1348 for the second member travels beside the overall failure 1349.
  body->results[1] = 1348;
  EXPECT_EQ(answer(std::move(taken), 1349), rc::ok);
  EXPECT_EQ(asked.get(), 1349);
  EXPECT_EQ(request.results[0], 0);
  EXPECT_EQ(request.results[1], 1348);

  // Equal sizes mean that the templates cover the whole structures and that conversion does not
  // change their length.
  for (const auto& [number, size] : {std::pair{system_template::group_expansion, sizeof(ExpansionRequest)},
                                     {system_template::group_maintenance, sizeof(GroupMaintenance)}}) {
    const SystemTemplate* layout = nullptr;
    ASSERT_EQ(QEL_GSTP(number, &layout), rc::ok) << number;
    EXPECT_EQ(layout->internal_size, size) << number;
    EXPECT_EQ(layout->transfer_size, size) << number;
  }
}

TEST_F(Messaging, DescribedRecordIsRebuiltInAnotherRepresentationByItsReceiver) {
  using enum DataType;
  // Four characters, then two groups of a packed number and two short floats, then a long float.
  // The record is built without padding and takes 4 + 2 * (2 + 8) + 8 = 32 bytes.
  const Template layout =
      Template()
          .add(characters, 4)
          .add(Template().add(packed_decimal, 3, 1).add(Template().add(short_float, 1, 4), 2), 2)
          .add(long_float, 1, 8);
  const float floats[] = {1.0F, -2.5F};
  const std::string pair(as_text(bytes_of(floats)));
  const std::string record =
      "Ab1 \x12\x3B" + pair + "\x45\x6F" + pair + std::string(as_text(bytes_of(0.15625)));

  // The checks in here run in the child, and their outcome reaches the test through
  // receiver.passed().
  test::Child receiver = node.run([&] {
    Resource own;
    ASSERT_EQ(own.open("RECEIVER"), rc::ok);
    own.mark_started();
    const Message message = own.take(test::patience).message;
    const std::string sent(as_text(message->data()));
    TemplateElement rebuilt[10];
    std::uint32_t needed = 0;
    ASSERT_EQ(QEL_RECREATE_TEMPLATE(message->data().data(), rebuilt, sizeof rebuilt, &needed), rc::ok);
    RepresentationSelector host{0, 1, 1};
    TemplateOptions options{.elements = rebuilt, .descriptors = 1, .selector = &host};
    char internal[100], again[100];
    ASSERT_EQ(QEL_DECODE2(&options, message->data().data(), internal, sizeof internal), rc::ok);
    // The characters change their code, the packed digits stay as they are, and 1.0F becomes 41 10
    // 00 00. The literal needs its suffix because it contains zero bytes.
    EXPECT_EQ(std::string(internal, 10), "\xC1\x82\xF1\x40\x12\x3B\x41\x10\0\0"s);
    ASSERT_EQ(QEL_ENCODE2(&options, internal, again, sizeof again), rc::ok);
    EXPECT_EQ(std::string(again, options.produced), sent);

    // Every shorter piece has to be refused. Each is put into a message of its own, since in the
    // full text the bytes after the cut would still be there to read.
    for (std::size_t length = 0; length < sent.size(); ++length) {
      const Message cut = new_message(MessageType::data, "", "", text_bytes(sent).first(length));
      EXPECT_NE(QEL_DECODE2(&options, cut->data().data(), internal, sizeof internal), rc::ok) << length;
      EXPECT_NE(QEL_RECREATE_TEMPLATE(cut->data().data(), rebuilt, sizeof rebuilt, &needed), rc::ok)
          << length;
    }
  });
  ASSERT_TRUE(test::wait_until_started("RECEIVER"));
  Message message = new_message(MessageType::data, self.name(), "RECEIVER.QELNODE", text_bytes(record));
  TemplateOptions options = layout.options(true);
  ASSERT_EQ(to_transfer_form(message, options), rc::ok);
  ASSERT_EQ(deliver(message), rc::ok);
  EXPECT_TRUE(receiver.passed());
}

}  // namespace
}  // namespace qel
