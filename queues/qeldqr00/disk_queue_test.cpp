/*
 * Stores messages for programs that are not running and checks what reaches them once they start.
 * The test process plays KEEPER itself: it opens the resource of that name and takes what the disk
 * queue passes on. Between runs the tests restart the node or kill QELDQR00, so that a message can
 * come back only from the record file.
 */
#include "qel/disk_queue.h"

#include <algorithm>
#include <thread>

#include "runtime/kernel/bare_requests.h"
#include "tests/node/node.h"

namespace qel {
namespace {

constexpr std::string_view keeper = "KEEPER.QELNODE";

class DiskQueue : public test::NodeTest {
 protected:
  // KEEPER and OTHER are both disk-queued, so one can show that it does not get the other's
  // messages. ECHO starts on demand, which lets a stored message wake it.
  void prepare() override {
    node.define(R"(
      [[program]]
      name = "KEEPER"
      program = "puppet"
      disk_queued = true
      [[program]]
      name = "OTHER"
      program = "puppet"
      disk_queued = true
      [[program]]
      name = "ECHO"
      program = "echo_server"
      on_demand = true
      disk_queued = true)");
  }

  void send(std::string_view target, std::string_view text) {
    ASSERT_EQ(self.send(target, text_bytes(text)), rc::ok);
  }

  // Runs KEEPER once. Gives the texts that came from the disk queue, and deletes those that `served` names.
  std::vector<std::string> run_keeper(std::initializer_list<std::string_view> served = {}) {
    // Opening the resource makes this process the reader of KEEPER's queue until the function
    // returns and closes it again.
    Resource program;
    EXPECT_EQ(program.open(keeper), rc::ok);
    std::vector<std::string> texts;
    for (Taken taken; (taken = program.take(no_wait)).message;) {
      EXPECT_EQ(taken.result, rc::from_disk_queue);
      EXPECT_EQ(taken.message->MSGSRC, self.name());
      EXPECT_EQ(taken.message->MSGSRCCB, &self.entry());
      texts.emplace_back(as_text(taken.message->data()));
      // A text that is not named in `served` keeps its record, so the next run gets it again.
      if (std::ranges::count(served, texts.back()) == 0) continue;
      EXPECT_EQ(QEL_DQ_DELETE(taken.message->disk_queue_record), rc::ok);
    }
    return texts;
  }
};

using Texts = std::vector<std::string>;

// After the first run only "one" is deleted, so "two" and "three" have to come again, this time
// with "four" behind them.
TEST_F(DiskQueue, MessagesSurviveARestartAndComeInOrderUntilTheyAreDeleted) {
  send(keeper, "one");
  send("OTHER.QELNODE", "not for the keeper");
  send(keeper, "two");
  send(keeper, "three");
  restart();
  EXPECT_EQ(run_keeper({"one"}), (Texts{"one", "two", "three"}));

  // It takes the first free slot, and still comes last.
  send(keeper, "four");
  // Only the disk queue dies here, not the node. What the next run gets must therefore have
  // outlived that process.
  test::kill_resource("QELDQR00");
  ASSERT_TRUE(test::wait_until_started("QELDQR00"));
  EXPECT_EQ(run_keeper({"two", "three", "four"}), (Texts{"two", "three", "four"}));
  restart();
  EXPECT_EQ(run_keeper(), Texts{});
}

TEST_F(DiskQueue, NothingIsLostOrOvertakenWhileTheResourceStarts) {
  constexpr int count = 60;
  // With a count of 60, the texts 0 to 19 are sent before KEEPER is opened and 20 to 59 while it
  // starts.
  for (int i = 0; i < count / 3; ++i) send(keeper, std::to_string(i));
  const std::jthread sender([this] {
    for (int i = count / 3; i < count; ++i) send(keeper, std::to_string(i));
  });
  Resource program;
  ASSERT_EQ(program.open(keeper), rc::ok);
  for (int i = 0; i < count; ++i) {
    char text[8];
    Call call = program.call(keeper, test::patience);
    ReceiveBlock receive{sizeof text, text};
    const Result result = QEL_RECEIVE(&call, &receive);
    // The first 20 must come from the disk queue. A later one may come either way, depending on
    // whether it was sent before KEEPER had caught up, but the order has to hold across the
    // change.
    ASSERT_TRUE(result == rc::from_disk_queue || (result == rc::ok && i >= count / 3)) << result;
    ASSERT_EQ(std::string_view(text, call.length), std::to_string(i));
    const std::uint16_t record = receive.disk_queue_record;
    // A message that was delivered directly has no record to delete.
    if (result == rc::ok) continue;
    ASSERT_EQ(QEL_DEL_DISKQ(&call, &record), rc::ok);
  }
  // With the sender done and the backlog served, a new message goes straight to the running
  // program, so the result is plain rc::ok.
  send(keeper, "direct");
  EXPECT_EQ(program.take(no_wait).result, rc::ok);
}

TEST_F(DiskQueue, AStoredMessageStartsAProgramOnDemandButARequestIsNeverStored) {
  send("ECHO.QELNODE", "wake up");
  EXPECT_TRUE(test::wait_until_started("ECHO"));

  Call call = self.call(keeper, test::patience);
  SendReceiveBlock exchange;
  EXPECT_EQ(QEL_SNDREC(&call, &exchange), rc::not_running);
  // 70,000 bytes are more than a 16-bit length can state, the largest being 65,535.
  EXPECT_EQ(self.send(keeper, std::vector<std::byte>(70'000)), rc::buffer_too_small);
  EXPECT_EQ(run_keeper(), Texts{});
}

TEST_F(DiskQueue, ADamagedRecordIsSkippedAndKeptAndAnUnknownFunctionIsAnswered) {
  // Builds a request by hand and puts it on the server's queue, to reach functions and data that
  // the ordinary calls would not send. The data lies behind the request in the same block.
  const auto ask = [](DiskQueueRequest wanted, std::string_view data = {}) {
    const auto request = allocate<DiskQueueRequest>(sizeof wanted + data.size());
    *request = wanted;
    // This must follow the assignment above, which overwrites the whole request, flags included.
    request->flags =
        Flags<MessageFlag>::from_word(static_cast<std::uint16_t>(MessageClass::disk_queue_request));
    request->resource = canonical_name(keeper);
    request->data = request.get() + 1;
    request->length = static_cast<std::uint16_t>(data.size());
    QEL_MOVDATA(request->data, data.data(), data.size());
    kernel::prepare_bare_request(request.get());
    EXPECT_EQ(QEL_ADDMSG(request.get(), test::find_resource("QELDQR00")), rc::ok);
    EXPECT_TRUE(kernel::await_bare_request(request.get()));
    return *request;
  };
  // The record is stored under KEEPER's name, but its bytes cannot be rebuilt into a message.
  // KEEPER's run passes over it and still gets "good".
  const DiskQueueRequest added = ask({.function = DiskQueueFunction::add}, "no message");
  ASSERT_EQ(added.result, rc::ok);
  send(keeper, "good");
  EXPECT_EQ(run_keeper(), Texts{"good"});

  const DiskQueueRequest read =
      ask({.function = DiskQueueFunction::read, .record_number = added.record_number});
  ASSERT_EQ(read.result, rc::ok);
  // The read hands over a block of core memory, which the pointer now owns.
  const CorePtr<char> stored(static_cast<char*>(read.data.get()));
  EXPECT_EQ(std::string_view(stored.get(), read.length), "no message");
  EXPECT_EQ(ask({.function = DiskQueueFunction::remove, .record_number = added.record_number}).result,
            rc::ok);
  // The record is already gone, so a second delete has to fail.
  EXPECT_NE(QEL_DQ_DELETE(added.record_number), rc::ok);
  EXPECT_EQ(ask({.function = DiskQueueFunction{5}}).result, rc::unknown_function);

  // Only the node's stop resource may stop it.
  ASSERT_EQ(self.request_stop(system_name::disk_queue, true), rc::ok);
  send(keeper, "still stored");
  EXPECT_EQ(self.take(no_wait).result, rc::queue_empty);
  // "good" was received before but not deleted, so it comes once more, ahead of the newer text.
  EXPECT_EQ(run_keeper(), (Texts{"good", "still stored"}));
}

}  // namespace
}  // namespace qel
