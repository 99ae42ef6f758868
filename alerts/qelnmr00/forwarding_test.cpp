#include "alerts/qelnmr00/forwarding.h"

#include "alerts/qelnmr00/alert_vector.h"
#include "alerts/tables/messages.h"
#include "alerts/testing/scenario.h"

namespace qel::alerts::test {
namespace {

// The digits decide where their table knows them; otherwise the words do, and what neither knows is final.
TEST(RetryRules, DigitsFirstThenWords) {
  struct Case {
    std::array<unsigned, 3> digits, words;
    bool retry;
  };
  const Case cases[] = {
      {{8, 53, 0}, {}, true},           {{8, 53, 77}, {}, true},           {{8, 98, 96}, {}, false},
      {{8, 117, 115}, {}, false},       {{8, 65, 99}, {8, 98, 9}, true},   {{8, 65, 99}, {8, 65, 78}, false},
      {{8, 65, 99}, {8, 12, 68}, true}, {{8, 65, 99}, {8, 98, 96}, false}, {{8, 65, 99}, {}, false},
      {{8, 8, 96}, {8, 65, 78}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(worth_retrying(c.digits, c.words), c.retry)
        << c.digits[1] << " " << c.digits[2] << " / " << c.words[1] << " " << c.words[2];
  }
}

class Forwarding : public AlertsTest {
 protected:
  Result forward() {
    std::vector<std::uint8_t> vector(vector_header_length + hierarchy_length, 0);
    vector[0] = static_cast<std::uint8_t>(vector.size());
    return forwarder_.forward(vector, Destination::host, "PLANTNET");
  }
  void refusing(const std::string& digits) {
    if (product_.running()) product_.stop();
    product_.start({"--refuse", digits});
  }

  std::vector<std::string> reported_;  // the digits of each 3012
  Forwarder forwarder_{[this](std::uint16_t message, const LogDetails& details) {
    if (message != msg::product_refused) return;
    std::string digits;
    for (std::size_t insert = 1; insert < details.inserts.size(); ++insert)
      digits += (insert > 1 ? "," : "") + std::get<std::string>(details.inserts[insert]);
    reported_.push_back(digits);
  }};
};

// A failure is reported once while it repeats itself; other digits, or a success in between, report again.
TEST_F(Forwarding, AFailureIsReportedOnceUntilItsDigitsChangeOrASuccessComesBetween) {
  refusing("8,2,9");
  EXPECT_EQ(forward(), msg::product_refused);
  EXPECT_EQ(forward(), msg::product_refused);
  EXPECT_EQ(reported_, std::vector<std::string>{"8,2,9"});

  refusing("8,2,66");
  EXPECT_EQ(forward(), msg::product_refused);
  EXPECT_EQ(reported_, (std::vector<std::string>{"8,2,9", "8,2,66"}));

  product_.stop();
  product_.start();
  EXPECT_EQ(forward(), rc::ok);
  refusing("8,2,66");
  EXPECT_EQ(forward(), msg::product_refused);
  EXPECT_EQ(reported_.size(), 3U);

  // Digits that their table does not know leave it to the words: once worth a try, once final.
  refusing("8,65,99,8,98,9");
  EXPECT_EQ(forward(), msg::product_refused);
  refusing("8,65,99,8,65,78");
  EXPECT_EQ(forward(), rc::ok);
  EXPECT_EQ(reported_, (std::vector<std::string>{"8,2,9", "8,2,66", "8,2,66", "8,65,99"}));
  EXPECT_EQ(product_.vectors().size(), 1U);
}

}  // namespace
}  // namespace qel::alerts::test
