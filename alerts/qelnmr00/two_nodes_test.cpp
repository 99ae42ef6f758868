#include <algorithm>

#include "alerts/qelnmr00/alert_vector.h"
#include "alerts/tables/messages.h"
#include "alerts/testing/scenario.h"
#include "tests/network/network.h"

namespace qel::alerts::test {
namespace {

// The product runs only on NODEB; NODEA relays to NODEB's network management.
class TwoNodes : public AlertsTest {
 protected:
  virtual std::string partner_fields() const { return {}; }
  std::string network_settings() const override { return "second_destination = \"QELNMR00.NODEB\"\n"; }

  void prepare() override {
    AlertsTest::prepare();
    qel::test::put_on_network(node, qel::test::partner("NODEB", partner_fields()) +
                                        "[[remote]]\nname = 'QELNMR00.NODEB'\npartner = 'NODEB.LAN0'\n");
    qel::test::put_on_network(other_, qel::test::partner("NODEA", partner_fields()));
    other_.start();
  }

  void relays_and_holds() {
    fill_tables();
    remote_product_.start();
    log_entry(alert_number, {std::string("PUMP"), std::string("42")});
    ASSERT_TRUE(arrived_at(remote_product_, 1)) << diagnosis();
    const std::vector<unsigned char> vector = remote_product_.vectors().front().bytes;
    EXPECT_EQ(vector[generic_flags_offset] & relayed_flag, relayed_flag);
    EXPECT_EQ(vector[check_byte_offset], 0);
    // As built: its length, its subvectors, and the alert ID, a word and a long at odd places.
    ASSERT_GE(vector.size(), 15U);
    EXPECT_EQ(vector[0] | vector[1] << 8, static_cast<int>(vector.size()));
    const std::vector<Subvector> parts = subvectors_of(vector);
    EXPECT_EQ(keys_of(parts), main_road_keys);
    EXPECT_EQ(carried_alert_id(vector, *find(parts, 0x92)), main_road_alert_id());

    remote_product_.stop();
    log_entry(alert_number, {std::string("PUMP"), std::string("42")});
    ASSERT_TRUE(qel::test::eventually([&] { return held_count() == 1; })) << diagnosis();
    EXPECT_TRUE(partner_logged(msg::product_not_available));
    remote_product_.start();
    EXPECT_TRUE(arrived_at(remote_product_, 2)) << diagnosis();
    EXPECT_TRUE(product_.vectors().empty());
  }

  // Whether the partner's network management has logged the message in its node's log.
  bool partner_logged(std::uint16_t message) {
    return other_
        .run([message] {
          Resource reader;
          ASSERT_EQ(reader.open("LOGREAD"), rc::ok);
          EXPECT_TRUE(qel::test::eventually([&] {
            return std::ranges::any_of(qel::test::logged(reader, message), [](const LogRecord& record) {
              return record.resource.view().starts_with("QELNMR00.NODEB");
            });
          }));
        })
        .passed();
  }

  qel::test::Node other_{"NODEB"};
  qel::test::TemporaryDirectory remote_files_;
  HostProduct remote_product_{other_.directory(), remote_files_.path() / "alerts"};
};

TEST_F(TwoNodes, WhatThisNodeCannotForwardItsPartnerDoesOrItIsHeldHere) { relays_and_holds(); }

// The record crosses in transfer form, converted by the relayed-record template.
class UnlikeNodes : public TwoNodes {
  std::string partner_fields() const override { return "representation = 1\ncode_page = 437"; }
};

TEST_F(UnlikeNodes, ARelayedRecordKeepsItsFieldsOnANodeOfTheOtherRepresentation) { relays_and_holds(); }

// This node's logger sends its requests to the partner's network management, where they arrive in transfer
// form and are decoded before they are checked.
class RequestsToUnlikeNode : public UnlikeNodes {
  std::string network_settings() const override { return "first_destination = \"QELNMR00.NODEB\"\n"; }
};

TEST_F(RequestsToUnlikeNode, ARequestInTransferFormIsDecodedBeforeItIsChecked) {
  fill_tables_on(other_);
  remote_product_.start();
  log_entry(alert_number, {std::string("PUMP"), std::string("42")});
  ASSERT_TRUE(arrived_at(remote_product_, 1)) << diagnosis();
  const std::vector<unsigned char> vector = remote_product_.vectors().front().bytes;
  EXPECT_EQ(vector[generic_flags_offset] & relayed_flag, 0);
  const std::vector<Subvector> parts = subvectors_of(vector);
  EXPECT_EQ(keys_of(parts), main_road_keys);
  EXPECT_EQ(carried_alert_id(vector, *find(parts, 0x92)), main_road_alert_id());
  const Subvector& detailed = *find(parts, 0x98);
  EXPECT_NE(std::string(vector.begin() + static_cast<long>(detailed.offset),
                        vector.begin() + static_cast<long>(detailed.offset + detailed.length))
                .find("04711"),
            std::string::npos);
  EXPECT_TRUE(product_.vectors().empty());
}

}  // namespace
}  // namespace qel::alerts::test
