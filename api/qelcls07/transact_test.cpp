// Transactions without files between the test's own process and a transaction server in a child process.
#include <gmock/gmock.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "qel/messaging.h"
#include "qel/resource.h"
#include "qel/transaction.h"
#include "qel/transaction/msg.h"
#include "tests/node/node.h"

namespace qel::transaction {
namespace {

using testing::HasSubstr;

// A transaction server: COPY answers with the request's data, LONG with 100 bytes more, COUNT with the
// number of requests it has taken, HOLD answers only after the next request; QUIT ends it; anything else
// gives 16.
void serve() {
  Resource server;
  ASSERT_EQ(server.open("TXSERVER"), rc::ok);
  int taken = 0;
  Message held;
  for (;;) {
    Taken next = server.take(forever);
    ASSERT_EQ(next.result, rc::ok);
    MessageHeader* request = next.message.release();
    // The decoder gets the address of the pointer and can change it, so ownership is given up
    // before the call and taken again from whatever the pointer holds after it.
    ASSERT_EQ(TXEDECODERWA(&request, static_cast<std::uint16_t>(Conversion::request)), rc::ok);
    Message owned(request);
    ++taken;
    // The transaction header starts at the length field of the data part, not behind it, and
    // data_offset counts from that same place.
    const auto& header = *reinterpret_cast<const TransactionHeader*>(&request->data_part_length());
    // A procedure name may fill all 32 bytes without a terminator, hence the bounded length.
    const std::string procedure(header.procedure.data(), strnlen(header.procedure.data(), 32));
    std::string data(reinterpret_cast<const char*>(&header) + header.data_offset, header.request_length);
    if (procedure == "QUIT") return;
    Result result = rc::ok;
    if (procedure == "LONG")
      data += std::string(100, '+');
    else if (procedure == "COUNT")
      data = std::to_string(taken);
    else if (procedure != "COPY" && procedure != "HOLD")
      result = rc::not_served;
    // A one-way request has been counted in taken by now but gets no reply. It does not set a held
    // reply free either.
    if (!request->wants_answer()) continue;
    // sizeof header already includes the length field, which with_new_data does not count as data,
    // so it is taken off once.
    Message reply = with_new_data(*request, sizeof header + data.size() - sizeof(DataPartLength));
    ASSERT_TRUE(reply);
    auto& answered = *reinterpret_cast<TransactionHeader*>(&reply->data_part_length());
    // The copy brings the request's own lengths and offset along; the fields that differ in a
    // reply must therefore be set after it, not before.
    answered = header;
    answered.total = static_cast<std::uint32_t>(sizeof header + data.size());
    answered.file_list_length = 0;
    answered.data_offset = sizeof header;
    answered.reply_length = static_cast<std::uint32_t>(data.size());
    // The tests send 41 and expect 42, which shows that the value comes from the reply and is not
    // just left in the block.
    answered.value = header.value + 1;
    std::memcpy(reinterpret_cast<char*>(&answered) + sizeof header, data.data(), data.size());
    reply->MSGRC = result;
    // The finished reply stays here until a later request has been answered. A second HOLD before
    // that would replace it, and the first caller would get nothing.
    if (procedure == "HOLD") {
      held = std::move(reply);
      continue;
    }
    // The current request is answered before the held one, so a client that has its COPY reply
    // cannot yet count on the held reply having arrived.
    EXPECT_EQ(QEL_CMD_RESP(reply.release()), rc::ok);
    // A client that gave up waiting no longer takes it.
    if (held) QEL_CMD_RESP(held.release());
  }
}

// Runs serve in a child process for each test and ends it with QUIT. The blocks it makes share one
// input string and one output buffer, so a test with two blocks must look at the first result
// before the second call overwrites it.
class Transactions : public test::NodeTest {
 protected:
  void SetUp() override {
    test::NodeTest::SetUp();
    server_ = std::make_unique<test::Child>(node.run(serve));
    // The child opens its resource in its own time; a call made before that would find no server.
    // The wait is at most 500 times 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && !test::find_resource("TXSERVER"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(test::find_resource("TXSERVER"), nullptr);
  }
  void TearDown() override {
    // TearDown also runs when SetUp has failed, possibly before there was a child to end.
    if (server_) {
      Call call = self.call("TXSERVER.QELNODE");
      TransactionBlock quit = block_for("QUIT", "");
      // The server returns on QUIT without answering, so the call must neither ask for a reply nor
      // wait for one.
      quit.flags = flag::one_way;
      call.answer_wanted = 0;
      EXPECT_EQ(QEL_TRANSACT(&call, &quit), rc::ok);
      // Without QUIT the server would stay in its endless take. The result also brings in the
      // assertions that failed inside the child.
      EXPECT_TRUE(server_->passed());
    }
    test::NodeTest::TearDown();
  }

  // Makes a block that passes the checks, for a test to change where it needs to. The block only
  // points to input_ and output_, and the next call replaces the text in input_.
  TransactionBlock block_for(std::string_view procedure, std::string_view data) {
    input_ = std::string(data);
    TransactionBlock block{};
    block.value = 41;
    block.input = input_.data();
    block.input_length = static_cast<std::uint32_t>(input_.size());
    block.output = output_;
    block.output_size = sizeof output_;
    block.process = Text<9>::terminated("EXAMPLE");
    block.procedure = Text<32>::terminated(procedure);
    block.priority = 'h';
    block.option_80 = 'Y';
    block.option_81 = 'n';
    block.local_directory = Text<32>::terminated("C:\\APP\\");
    block.remote_directory = Text<32>::terminated("C:\\");
    return block;
  }
  // Reply data carry no terminator of their own, so the caller gives the length, which must not
  // exceed the 64 bytes of output_.
  std::string output(std::size_t length) const { return {output_, length}; }

  std::unique_ptr<test::Child> server_;
  std::string input_;
  char output_[64]{};
};

TEST_F(Transactions, AReplyBringsTheServersDataAndValue) {
  Call call = self.call("TXSERVER.QELNODE");
  TransactionBlock block = block_for("COPY", "twenty-one bytes here");
  ASSERT_EQ(QEL_TRANSACT(&call, &block), rc::ok);
  EXPECT_EQ(call.result, rc::ok);
  EXPECT_EQ(call.length, 21u);
  EXPECT_EQ(output(21), "twenty-one bytes here");
  EXPECT_EQ(block.value, 42);
  EXPECT_EQ(call.type, transaction_request);
}

TEST_F(Transactions, ACutReplyIsKeptUntilItIsTakenAgainWithALargerBuffer) {
  Call call = self.call("TXSERVER.QELNODE");
  TransactionBlock block = block_for("LONG", "");
  // The reply has 100 bytes: the first 60 are delivered at once and the whole is kept for a second
  // attempt.
  block.output_size = 60;
  EXPECT_EQ(QEL_TRANSACT(&call, &block), static_cast<Result>(Category::core));
  EXPECT_EQ(call.result, rc::buffer_too_small);
  EXPECT_EQ(output(60), std::string(60, '+'));

  char larger[200] = {};
  block.output = larger;
  block.output_size = sizeof larger;
  // With 3 the call asks for the reply already kept under this call instead of sending a new
  // request.
  block.reply_handling = 3;
  ASSERT_EQ(QEL_TRANSACT(&call, &block), rc::ok);
  EXPECT_EQ(std::string(larger), std::string(100, '+'));
  // Taken: nothing is kept any more.
  EXPECT_EQ(QEL_TRANSACT(&call, &block), static_cast<Result>(Category::core));
  EXPECT_EQ(call.result, rc::no_such_request);
}

TEST_F(Transactions, AReplyNotWaitedForIsCollectedOnceItHasCome) {
  Call call = self.call("TXSERVER.QELNODE", no_wait);
  TransactionBlock block = block_for("HOLD", "held");
  ASSERT_EQ(QEL_TRANSACT(&call, &block), rc::ok);
  EXPECT_EQ(call.result, rc::sent_without_waiting);
  // The sequence tells which request a later collection is for; it is put back into the call
  // before the polling below.
  const std::uint32_t sequence = call.sequence;

  block.reply_handling = 3;
  EXPECT_EQ(QEL_TRANSACT(&call, &block), static_cast<Result>(Category::core));
  EXPECT_EQ(call.result, rc::not_answered_yet);

  // This request makes the server let go of the held reply. It has a call of its own, so that the
  // first one still stands for HOLD.
  Call other = self.call("TXSERVER.QELNODE");
  TransactionBlock copy = block_for("COPY", "x");
  ASSERT_EQ(QEL_TRANSACT(&other, &copy), rc::ok);
  call.sequence = sequence;
  Result collected = 0;
  // The held reply is sent after the COPY reply and may still be on its way. Any result other than
  // "not answered yet" ends the loop, so a real failure shows at once.
  for (int i = 0; i < 500; ++i) {
    collected = QEL_TRANSACT(&call, &block);
    if (call.result != rc::not_answered_yet) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(collected, rc::ok) << call.result;
  EXPECT_EQ(output(4), "held");
}

TEST_F(Transactions, AReplyThatComesTooLateEndsTheCallWithATimeOut) {
  const std::size_t before = test::settled_core_memory();
  // The server lets the reply go only after another request, and that comes after this call has
  // ended, so the time-out does not depend on how fast the machine is.
  Call call = self.call("TXSERVER.QELNODE", 200);
  TransactionBlock block = block_for("HOLD", "late");
  EXPECT_EQ(QEL_TRANSACT(&call, &block), static_cast<Result>(Category::core));
  EXPECT_EQ(call.result, rc::timed_out);
  Call other = self.call("TXSERVER.QELNODE");
  TransactionBlock copy = block_for("COPY", "x");
  ASSERT_EQ(QEL_TRANSACT(&other, &copy), rc::ok);
  // The COPY request has made the server send the late reply. Equal memory shows that it was
  // released and not left behind for a caller that is gone.
  EXPECT_EQ(test::settled_core_memory(), before);
}

TEST_F(Transactions, AServersRefusalComesWithItsText) {
  Call call = self.call("TXSERVER.QELNODE");
  TransactionBlock block = block_for("UNKNOWN", "x");
  EXPECT_EQ(QEL_TRANSACT(&call, &block), static_cast<Result>(Category::core));
  EXPECT_EQ(call.result, rc::not_served);
  EXPECT_EQ(block.error_category, Category::core);
  EXPECT_EQ(block.error_detail, rc::not_served);
  // On a refusal the output buffer receives an explaining text in place of reply data.
  EXPECT_THAT(std::string(output_), HasSubstr("transaction server"));
}

TEST_F(Transactions, ABadBlockIsRefusedWithItsNumberAndNothingIsSent) {
  // One way to spoil a good block, with the number expected in error_detail.
  struct Case {
    const char* what;
    void (*spoil)(TransactionBlock&);
    std::int32_t number;
  };
  // Static, because a lambda that becomes a plain function pointer cannot capture a local array.
  static char too_long[90];
  // Each row breaks a single rule, so the number can come from that rule alone. The 9 characters
  // fill the process field and leave no room for its terminator. The length of 59799 stands beside
  // an input of one byte, so the refusal has to come before the data are read.
  const Case cases[] = {
      {"9-character process", [](TransactionBlock& b) { std::memcpy(b.process.data(), "ABCDEFGHI", 9); }, 5},
      {"blank in process", [](TransactionBlock& b) { b.process = Text<9>::terminated("A B"); }, 5},
      {"empty procedure", [](TransactionBlock& b) { b.procedure = Text<32>::terminated(""); }, 6},
      {"priority M", [](TransactionBlock& b) { b.priority = 'M'; }, 8},
      {"option 81", [](TransactionBlock& b) { b.option_81 = 'x'; }, 11},
      {"10 input files", [](TransactionBlock& b) { b.input_file_count = 10, b.input_files = too_long; }, 12},
      {"59,799 input bytes", [](TransactionBlock& b) { b.input_length = 59799; }, 30},
      {"remote directory without \\",
       [](TransactionBlock& b) { b.remote_directory = Text<32>::terminated("C:\\X"); }, 40},
      {"local directory without \\",
       [](TransactionBlock& b) { b.local_directory = Text<32>::terminated("C:"); }, 41},
      {"reply handling 4", [](TransactionBlock& b) { b.reply_handling = 4; }, 33},
      {"kind 2", [](TransactionBlock& b) { b.kind = 2; }, 44},
      {"input type 32 for kind 0", [](TransactionBlock& b) { b.input_type = 32; }, 45},
      {"no file list", [](TransactionBlock& b) { b.output_file_slots = 1; }, 39},
  };
  for (const Case& c : cases) {
    Call call = self.call("TXSERVER.QELNODE");
    TransactionBlock block = block_for("COPY", "x");
    c.spoil(block);
    EXPECT_EQ(QEL_TRANSACT(&call, &block), static_cast<Result>(Category::check)) << c.what;
    EXPECT_EQ(call.result, msg::transaction_failed) << c.what;
    EXPECT_EQ(block.error_category, Category::check) << c.what;
    EXPECT_EQ(block.error_detail, c.number) << c.what;
    EXPECT_GT(std::strlen(output_), 0u) << c.what;
  }
  Call call = self.call("TXSERVER.QELNODE");
  TransactionBlock block = block_for("COPY", "x");
  // Without a buffer there is no place for a text; the number in the block has to do.
  block.output = nullptr;
  EXPECT_EQ(QEL_TRANSACT(&call, &block), static_cast<Result>(Category::check));
  EXPECT_EQ(block.error_detail, 38);

  // The parameter block's own checks leave its result alone.
  call.priority = 9;
  // A value no earlier step has set, so that any write to the result would show.
  call.result = 77;
  EXPECT_EQ(QEL_TRANSACT(&call, &block), static_cast<Result>(Category::library));
  EXPECT_EQ(call.result, 77);

  Call count = self.call("TXSERVER.QELNODE");
  TransactionBlock counted = block_for("COUNT", "");
  ASSERT_EQ(QEL_TRANSACT(&count, &counted), rc::ok);
  // COUNT includes itself, so "1" proves that none of the refused calls above reached the server.
  EXPECT_EQ(output(count.length), "1");
}

}  // namespace
}  // namespace qel::transaction
