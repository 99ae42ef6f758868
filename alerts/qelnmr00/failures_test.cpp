/*
 * Exercises the alert program where requests, relayed records or the product fail: a bad request
 * must bring a refusal, a bad relayed record silence, and an alert that the product cannot take
 * must be held or dropped. Input reaches the program as a sent request, a relayed vector or a log
 * entry, and the results are read from the product's vectors, the log and the count of held
 * records. The program runs on its own, so the tests wait for a sign of progress before they read
 * those counts and lists.
 */
#include <algorithm>

#include "alerts/qelnmr00/alert_vector.h"
#include "alerts/qelnmr00/received.h"
#include "alerts/tables/messages.h"
#include "alerts/testing/scenario.h"

namespace qel::alerts::test {
namespace {

class Failures : public AlertsTest {
 protected:
  // Sends a request to the resource as a program of the node would, and gives what comes back, if anything.
  Message send_request(const AlertRequest& request, std::size_t length) {
    Call call = self.call(resource);
    call.answer_wanted = 0;
    const SendBlock send{static_cast<std::uint32_t>(length), &request};
    EXPECT_EQ(QEL_SEND(&call, &send), rc::ok);
    return self.take(qel::test::patience).message;
  }

  // No message, another type of message and a refusal without its record all give rc::ok, so a
  // test can prove a refusal only by expecting a specific reason.
  static Result refusal_reason(const Message& message) {
    if (!message || message->MSGTYPE != MessageType::refusal) return rc::ok;
    const auto* refusal = record_in<RefusalData>(message->data());
    return refusal ? Result{refusal->reason} : rc::ok;
  }
};

TEST_F(Failures, BadRequestsAreRefusedAndTheNextGoodOneIsForwarded) {
  product_.start();
  fill_tables();
  auto [good, length] = request(alert_number, {"PUMP", "42"});

  // Each bad request differs from the good one in a single respect, so a refusal can be put down
  // to that change; here only the sent length is too short.
  EXPECT_EQ(refusal_reason(send_request(good, shortest_request - 1)), rc::not_served);
  AlertRequest many = good;
  many.text_count = 12;
  EXPECT_EQ(refusal_reason(send_request(many, length)), rc::not_served);
  AlertRequest beyond = good;
  beyond.texts[1].length = 200;
  EXPECT_EQ(refusal_reason(send_request(beyond, length)), rc::not_served);
  AlertRequest long_name = good;
  long_name.common_name_length = 31;
  EXPECT_EQ(refusal_reason(send_request(long_name, length)), rc::not_served);
  // Lengths and counts stay valid here; the moment alone no longer agrees with the rest of the
  // request.
  AlertRequest changed = good;
  changed.moment.second = 16;
  EXPECT_EQ(refusal_reason(send_request(changed, length)), rc::not_served);

  // Sent directly, since send_request would wait for a message back, while success shows as a
  // vector at the product.
  Call call = self.call(resource);
  call.answer_wanted = 0;
  const SendBlock send{static_cast<std::uint32_t>(length), &good};
  ASSERT_EQ(QEL_SEND(&call, &send), rc::ok);
  EXPECT_TRUE(arrived(1));
}

TEST_F(Failures, BadRelayedRecordsGetNoAnswerAndChangeNothing) {
  product_.start();
  fill_tables();
  log_entry(alert_number, {std::string("PUMP"), std::string("42")});
  ASSERT_TRUE(arrived(1));
  std::vector<unsigned char> record = product_.vectors().front().bytes;
  // A vector that the product really received serves as the record; byte 2 is where the check byte
  // lies.
  record[2] = record_check_byte(std::as_bytes(std::span(record)));

  const auto relay = [&](const std::vector<unsigned char>& bytes, Timeout wait) {
    Call call = self.call(resource, wait);
    SendReceiveBlock exchange{static_cast<std::uint32_t>(bytes.size()), bytes.data(), 0, nullptr, 0};
    const Result result = QEL_SNDREC(&call, &exchange);
    return result == rc::ok ? Result{exchange.answer_result} : result;
  };
  std::vector<unsigned char> wrong_length = record;
  wrong_length[0] ^= 1;
  // Silence can only be seen by waiting the whole time, so the bad records get a short wait and
  // the good one below the full patience.
  EXPECT_EQ(relay(wrong_length, 1000), rc::timed_out);
  EXPECT_EQ(relay(std::vector<unsigned char>(record.begin(), record.begin() + 20), 1000), rc::timed_out);
  std::vector<unsigned char> changed = record;
  // Byte 15 + 4 = 19 lies in the moment. The check byte is still that of the unchanged record.
  changed[moment_offset] ^= 1;
  EXPECT_EQ(relay(changed, 1000), rc::timed_out);

  EXPECT_EQ(relay(record, qel::test::patience), rc::ok);
  ASSERT_TRUE(arrived(2));
  const std::vector<ReceivedVector> vectors = product_.vectors();
  // The product's list also contains markers, so the newest real alert is searched for from the
  // end.
  const auto last = std::ranges::find_if(vectors.rbegin(), vectors.rend(), [](const ReceivedVector& vector) {
    return !is_marker(vector.bytes);
  });
  const std::vector<unsigned char> relayed = last->bytes;
  // The check byte is cleared before the product sees the vector, and bit 0x40 in byte 6 marks it
  // as relayed.
  EXPECT_EQ(relayed[2], 0);
  EXPECT_EQ(relayed[generic_flags_offset] & relayed_flag, relayed_flag);
  EXPECT_EQ(held_count(), 0U);
}

TEST_F(Failures, WhatTheProductCannotTakeIsHeldUntilItIsBack) {
  fill_tables();
  log_entry(alert_number, {std::string("PUMP"), std::string("42")});
  ASSERT_TRUE(qel::test::gets_logged(self, msg::product_not_available));
  // The forwarder logs the missing product before it returns its failure, so the record may be
  // held only after the message has appeared.
  EXPECT_TRUE(qel::test::eventually([&] { return held_count() == 1; }));

  product_.start();
  ASSERT_TRUE(arrived(1));
  const std::vector<unsigned char> vector = product_.vectors().front().bytes;
  // An alert that was held reaches the product in the same form as a relayed one.
  EXPECT_EQ(vector[2], 0);
  EXPECT_EQ(vector[generic_flags_offset] & relayed_flag, relayed_flag);
  EXPECT_TRUE(qel::test::eventually([&] { return held_count() == 0; }));
  log_entry(alert_number, {std::string("PUMP"), std::string("42")});
  EXPECT_TRUE(arrived(2));
}

TEST_F(Failures, AKilledProductIsReportedOnceAndGetsEachAlertOnceItIsBack) {
  fill_tables();
  product_.start();
  product_.kill();
  constexpr std::size_t alerts = 3;
  for (std::size_t alert = 0; alert < alerts; ++alert) {
    log_entry(alert_number, {std::string("PUMP"), std::string("42")});
  }
  // All three have been tried once they are all held.
  ASSERT_TRUE(qel::test::eventually([&] { return held_count() == alerts; })) << diagnosis();
  const auto refusals = qel::test::logged(self, msg::product_refused);
  ASSERT_EQ(refusals.size(), 1U);
  // The inserts end with the three failure digits. The retry table takes 8 53 with any third
  // digit, which is why these alerts are held, and equal digits in a row are logged once.
  EXPECT_NE(refusals[0].text.view().find("8 53 0"), std::string_view::npos) << refusals[0].text.view();

  product_.start();
  EXPECT_TRUE(arrived(alerts));
}

TEST_F(Failures, AnAlertThatTheProductRefusesForGoodIsDropped) {
  fill_tables();
  // Both retry tables list 8 98 96 as not worth retrying, so the forwarder reports rc::ok although
  // the product took nothing.
  product_.start({"--refuse", "8,98,96"});
  log_entry(alert_number, {std::string("PUMP"), std::string("42")});
  ASSERT_TRUE(qel::test::gets_logged(self, msg::product_refused));
  // Once the program has ended it can no longer hold or forward the alert, so the two checks below
  // are final.
  EXPECT_TRUE(qel::test::wait_until_ended(resource));
  EXPECT_EQ(held_count(), 0U);
  EXPECT_TRUE(product_.vectors().empty());
}

}  // namespace
}  // namespace qel::alerts::test
