#include "alerts/qelnmr00/alert_vector.h"
#include "alerts/tables/messages.h"
#include "alerts/testing/scenario.h"

namespace qel::alerts::test {
namespace {

class MainRoad : public AlertsTest {};

TEST_F(MainRoad, AnEntryThatADefinitionCoversReachesTheHostOnceAsItsAlert) {
  product_.start();
  fill_tables();
  log_entry(alert_number, {std::string("PUMP"), std::string("42")});
  ASSERT_TRUE(arrived(1)) << diagnosis();

  const ReceivedVector received = product_.vectors().front();
  const std::vector<unsigned char>& vector = received.bytes;
  EXPECT_EQ(received.destination, 'H');
  ASSERT_GE(vector.size(), 15U);
  EXPECT_EQ(vector[0] | vector[1] << 8, static_cast<int>(vector.size()));
  const std::vector<Subvector> parts = subvectors_of(vector);
  EXPECT_EQ(keys_of(parts), main_road_keys);

  // The definition without the wildcard has won: description 3412, probable cause 7856.
  const Subvector& generic = *find(parts, 0x92);
  EXPECT_EQ(vector[generic.offset + 4], 0x11);
  EXPECT_EQ(vector[generic.offset + 5], 0x12);
  EXPECT_EQ(vector[generic.offset + 6], 0x34);
  const Subvector& probable = *find(parts, 0x93);
  ASSERT_EQ(probable.length, 4U);
  EXPECT_EQ(vector[probable.offset + 2], 0x56);
  EXPECT_EQ(vector[probable.offset + 3], 0x78);

  EXPECT_EQ(reference_crc({'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xFC89'1918U);
  EXPECT_EQ(carried_alert_id(vector, generic), main_road_alert_id());

  const Subvector& detailed = *find(parts, 0x98);
  const std::string detailed_text(vector.begin() + static_cast<long>(detailed.offset),
                                  vector.begin() + static_cast<long>(detailed.offset + detailed.length));
  EXPECT_NE(detailed_text.find("04711"), std::string::npos);

  const Subvector& hierarchy = *find(parts, 0x05);
  EXPECT_EQ(hierarchy.offset + hierarchy.length, vector.size());
  EXPECT_EQ(std::string(vector.begin() + static_cast<long>(hierarchy.offset + 6),
                        vector.begin() + static_cast<long>(hierarchy.offset + 14)),
            "PLANTNET");
  EXPECT_EQ(vector[hierarchy.offset + 15], 0x81);
  EXPECT_EQ(vector[2], 0);
  EXPECT_EQ(vector[generic.offset + 2], 0);

  // Idle, it ends; the next entry starts it again.
  EXPECT_TRUE(qel::test::wait_until_ended(resource));
  log_entry(alert_number, {std::string("PUMP"), std::string("42")});
  EXPECT_TRUE(arrived(2));
}

TEST_F(MainRoad, AnEntryWithoutAFilterIsLoggedAndSendsNothing) {
  product_.start();
  fill_tables();
  log_entry(alert_number + 1, {std::string("PUMP"), std::string("42")});
  EXPECT_TRUE(qel::test::gets_logged(self, msg::no_filter_record));
  log_entry(alert_number, {std::string("PUMP"), std::string("42")});
  EXPECT_TRUE(arrived(1));
}

}  // namespace
}  // namespace qel::alerts::test
