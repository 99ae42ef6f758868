/*
 * Runs the receiver as a separate product and calls WUBVA0C from the test itself, then compares
 * the failure digits, the failure words and the vectors that were kept. The fixture gives each
 * test its own node directory, so sockets and segments do not meet. The interface's session
 * belongs to the thread and not to the fixture, so a test that opens one must also end it before
 * the next test runs.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/segments/segments.h"
#include "platform/wubkspc/receiver.h"
#include "platform/wubva00/wubva00.h"
#include "qel/semaphores.h"
#include "tests/host_product/host_product.h"
#include "tests/support/support.h"

namespace qel::host_product {
namespace {

struct Failure {
  unsigned digit_1, digit_2, digit_3;
  bool operator==(const Failure&) const = default;
};

class StandIn : public testing::Test {
 protected:
  void SetUp() override { setenv("QEL_NODE", node_.path().c_str(), 1); }
  void TearDown() override {
    product_.kill();
    // A killed receiver does not reach its own DosFreeSeg, so its segment has to be removed here.
    platform::remove_named_segments(node_.path());
  }

  // Each call gets a fresh block, so digits and words from an earlier call cannot show up in this
  // one.
  Failure call(Function function, const void* vector = nullptr, Destination destination = Destination::both) {
    AlertRequestBlock block;
    block.function = function;
    block.data = vector;
    block.destination = destination;
    last_result_ = WUBVA0C(&block);
    last_words_ = {block.failure_words[0], block.failure_words[1], block.failure_words[2]};
    return {block.failure_digit_1, block.failure_digit_2, block.failure_digit_3};
  }

  // A wait with timeout 0 only tests a semaphore: ok means clear, anything else means set. Ready
  // is both busy ones clear and both ready ones set; a segment that cannot be found is not ready.
  bool ready() const {
    Selector selector = 0;
    if (DosGetShrSeg(segment_name, &selector) != rc::ok) return false;
    auto* segment = static_cast<std::byte*>(segment_address(selector));
    const auto at = [&](std::size_t offset) { return reinterpret_cast<Event*>(segment + offset); };
    return DosSemWait(at(first_busy), 0) == rc::ok && DosSemWait(at(second_busy), 0) == rc::ok &&
           DosSemWait(at(first_ready), 0) != rc::ok && DosSemWait(at(second_ready), 0) != rc::ok;
  }

  test::TemporaryDirectory node_;
  test::TemporaryDirectory files_;
  // Declared after both directories because its initializer uses their paths.
  test::HostProduct product_{node_.path(), files_.path() / "alerts"};
  Result last_result_ = 0;
  std::array<unsigned, 3> last_words_{};
  // The first two bytes, 6 and 0, are the length with the low byte first, and that length counts
  // these two bytes as well.
  const unsigned char vector_[6] = {6, 0, 0, 0, 0xAB, 0xCD};
};

TEST_F(StandIn, EachSentVectorReachesTheFileWithItsDestination) {
  product_.start();
  ASSERT_TRUE(ready());
  EXPECT_EQ(call(Function::open), (Failure{0, 0, 0}));
  EXPECT_EQ(call(Function::send, vector_, Destination::host), (Failure{0, 0, 0}));
  EXPECT_EQ(last_result_, rc::ok);
  EXPECT_EQ(call(Function::close, nullptr, Destination::host), (Failure{0, 0, 0}));

  const auto vectors = product_.vectors();
  ASSERT_EQ(vectors.size(), 1U);
  EXPECT_EQ(vectors[0].destination, 'H');
  EXPECT_EQ(vectors[0].bytes, std::vector<unsigned char>(std::begin(vector_), std::end(vector_)));

  product_.stop();
  EXPECT_FALSE(ready());
}

TEST_F(StandIn, CallsOutOfOrderAreFinalFailures) {
  product_.start();
  // The interface gives these digits itself, without asking the receiver.
  EXPECT_EQ(call(Function::send, vector_), (Failure{8, 117, 115}));
  EXPECT_EQ(call(Function::close), (Failure{8, 117, 115}));
  EXPECT_EQ(call(Function::open), (Failure{0, 0, 0}));
  EXPECT_EQ(call(Function::open), (Failure{8, 117, 115}));
  // The second open was refused but left the first session as it was, so this close is in order.
  EXPECT_EQ(call(Function::close), (Failure{0, 0, 0}));
  EXPECT_TRUE(product_.vectors().empty());
}

TEST_F(StandIn, AReceiverThatIsNotThereOrWasKilledCannotBeReached) {
  EXPECT_EQ(call(Function::open), (Failure{8, 53, 0}));
  EXPECT_NE(last_result_, rc::ok);

  product_.start();
  product_.kill();
  // What a killed receiver leaves still looks ready, but the call finds nobody.
  EXPECT_TRUE(ready());
  EXPECT_EQ(call(Function::open), (Failure{8, 53, 0}));
  // The new receiver replaces the socket file that the killed one left.
  product_.start();
  EXPECT_EQ(call(Function::open), (Failure{0, 0, 0}));
  product_.kill();
  EXPECT_EQ(call(Function::send, vector_), (Failure{8, 53, 0}));
  // The session has gone with it.
  product_.start();
  // The failed send dropped the session; otherwise this open would be out of order and give 8,
  // 117, 115.
  EXPECT_EQ(call(Function::open), (Failure{0, 0, 0}));
  EXPECT_EQ(call(Function::close), (Failure{0, 0, 0}));
}

TEST_F(StandIn, ARefusingReceiverGivesItsDigitsAndWordsAndKeepsNothing) {
  product_.start({"--refuse", "8,98,96,1,2,3"});
  EXPECT_EQ(call(Function::open), (Failure{0, 0, 0}));
  EXPECT_EQ(call(Function::send, vector_), (Failure{8, 98, 96}));
  EXPECT_EQ(last_words_, (std::array<unsigned, 3>{1, 2, 3}));
  // Only sends are refused, and a refused send leaves the session open.
  EXPECT_EQ(call(Function::close), (Failure{0, 0, 0}));
  EXPECT_TRUE(product_.vectors().empty());
}

TEST(ReceiverOptions, RefusalsNeedThreeDigitsOrThreeDigitsAndThreeWords) {
  using Arguments = std::vector<std::string_view>;
  EXPECT_TRUE(receiver_options(Arguments{"file"}));
  EXPECT_TRUE(receiver_options(Arguments{"file", "--refuse", "8,98,96"}));
  // In turn: no file, no file beside a valid refusal, no list after --refuse, too few digits, all
  // zeros, a digit above 255, and a second file name.
  for (const Arguments& bad : {Arguments{}, Arguments{"--refuse", "8,98,96"}, Arguments{"f", "--refuse"},
                               Arguments{"f", "--refuse", "8,98"}, Arguments{"f", "--refuse", "0,0,0"},
                               Arguments{"f", "--refuse", "256,1,1"}, Arguments{"f", "g"}})
    EXPECT_FALSE(receiver_options(bad)) << bad.size();
}

}  // namespace
}  // namespace qel::host_product
