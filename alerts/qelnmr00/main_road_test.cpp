/*
 * Puts entries in the log of a test node and checks what reaches a network-management product that
 * the tests start and stop. The usual course is to fill the tables, log an entry with its inserts,
 * wait for a number of vectors to arrive and then take the received bytes apart by subvector.
 * Where nothing may arrive, a test first waits for the message that tells of the dropped entry,
 * since an empty product proves nothing before that. The last test runs the program by itself,
 * without a node.
 */
#include "alerts/qelnmr00/alert_vector.h"
#include "alerts/tables/messages.h"
#include "alerts/testing/scenario.h"
#include "qel/queues.h"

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
  // The length stands in the first two bytes, low byte first: 2C 01 would be 300.
  EXPECT_EQ(vector[0] | vector[1] << 8, static_cast<int>(vector.size()));
  const std::vector<Subvector> parts = subvectors_of(vector);
  EXPECT_EQ(keys_of(parts), main_road_keys);

  // The definition without the wildcard has won: description 3412, probable cause 7856.
  const Subvector& generic = *find(parts, 0x92);
  EXPECT_EQ(vector[generic.offset + 4], 0x11);
  // Codes of two bytes also travel low byte first, so 3412 is found as 12 34, and 7856 below as 56
  // 78.
  EXPECT_EQ(vector[generic.offset + 5], 0x12);
  EXPECT_EQ(vector[generic.offset + 6], 0x34);
  const Subvector& probable = *find(parts, 0x93);
  // With the code at offset 2, a length of 4 has room for one cause and no second.
  ASSERT_EQ(probable.length, 4U);
  EXPECT_EQ(vector[probable.offset + 2], 0x56);
  EXPECT_EQ(vector[probable.offset + 3], 0x78);

  // Tries the test's own checksum routine on a fixed input, so that a mismatch on the next line
  // can be laid to the program and not to the reference.
  EXPECT_EQ(reference_crc({'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xFC89'1918U);
  EXPECT_EQ(carried_alert_id(vector, generic), main_road_alert_id());

  const Subvector& detailed = *find(parts, 0x98);
  const std::string detailed_text(vector.begin() + static_cast<long>(detailed.offset),
                                  vector.begin() + static_cast<long>(detailed.offset + detailed.length));
  // The alert number 4711 is shown with five digits, so a zero leads it.
  EXPECT_NE(detailed_text.find("04711"), std::string::npos);

  const Subvector& hierarchy = *find(parts, 0x05);
  // The hierarchy subvector is the last one: its end is the end of the vector.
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

// A number beyond four digits has no filter either: 14711 is not taken for 4711.
TEST_F(MainRoad, AnEntryWithoutAFilterIsLoggedAndSendsNothing) {
  product_.start();
  fill_tables();
  const std::uint16_t unfiltered[] = {alert_number + 1, alert_number + 10'000};
  for (const std::uint16_t number : unfiltered) log_entry(number, {std::string("PUMP"), std::string("42")});
  // Both refusals must be in the log before the arrivals are counted.
  ASSERT_TRUE(qel::test::eventually(
      [&] { return qel::test::logged(self, msg::no_filter_record).size() == std::size(unfiltered); }));
  const auto logged = qel::test::logged(self, msg::no_filter_record);
  for (std::size_t entry = 0; entry < std::size(unfiltered); ++entry) {
    // The blanks keep a number from being found inside a longer one, as 4712 would be in 14712.
    const std::string_view text = logged[entry].text.view();
    EXPECT_NE(text.find(" " + std::to_string(unfiltered[entry]) + " "), std::string_view::npos) << text;
  }
  EXPECT_TRUE(arrived(0));
  // An entry with a filter shows that the program still serves after the two refusals.
  log_entry(alert_number, {std::string("PUMP"), std::string("42")});
  EXPECT_TRUE(arrived(1));
}

// Each way in which the look-up drops an alert closes the tables that it opened.
TEST_F(MainRoad, ADroppedAlertLeavesNoTableOpen) {
  product_.start();
  fill_tables();
  const std::uint16_t six_text_keys = alert_number + 2;
  {
    // The block ends the life of this queue object before the users of the table are counted
    // below.
    OpenQueue filters(self.name(), "QELNMFT0.QELNODE");
    ASSERT_EQ(filters.add(bytes_of(filter(six_text_keys, "ABCDEA"))), rc::ok);
  }
  // Three ways to be dropped: 4712 has no filter, 4711 comes with VALVE instead of PUMP, and 4713
  // has a filter with six text keys.
  log_entry(alert_number + 1, {std::string("PUMP"), std::string("42")});
  log_entry(alert_number, {std::string("VALVE"), std::string("42")});
  log_entry(six_text_keys, {std::string("PUMP"), std::string("42")});
  EXPECT_TRUE(qel::test::gets_logged(self, msg::too_many_text_keys));
  EXPECT_TRUE(qel::test::gets_logged(self, msg::no_filter_record));
  ASSERT_TRUE(arrived(0));
  for (const std::string_view table : {"QELNMFT0.QELNODE", "QELNMDT0.QELNODE"}) {
    Call call = self.call(table, qel::test::patience);
    QueueUserList list;
    ASSERT_EQ(QEL_TQ_LSTUSR(&call, &list), rc::ok);
    const CorePtr<void> block(list.block);
    EXPECT_EQ(list.count, 0) << table;
  }
}

// The held record keeps the program running while the product is down; the name in force when the alert
// finally goes is the one that it carries.
TEST_F(MainRoad, AnAlertCarriesTheNetworkNameInForceWhenItIsForwarded) {
  fill_tables();
  log_entry(alert_number, {std::string("PUMP"), std::string("42")});
  ASSERT_TRUE(qel::test::gets_logged(self, msg::product_not_available)) << diagnosis();
  // The process must be the same before and after the change of name; otherwise a restarted
  // program that read the new name at its start would pass as well.
  const pid_t running = qel::test::process_of(resource);
  node.define("[network_management]\nnetwork_name = \"OTHERNET\"\n");
  EXPECT_EQ(qel::test::process_of(resource), running);
  product_.start();
  ASSERT_TRUE(arrived(1)) << diagnosis();
  const std::vector<unsigned char> vector = product_.vectors().front().bytes;
  const std::vector<Subvector> parts = subvectors_of(vector);
  const Subvector& hierarchy = *find(parts, 0x05);
  EXPECT_EQ(std::string(vector.begin() + static_cast<long>(hierarchy.offset + 6),
                        vector.begin() + static_cast<long>(hierarchy.offset + 14)),
            "OTHERNET");
}

// Run from a shell without a node, it says so on its output.
TEST(StartUp, WithoutANodeTheProgramSaysSoAndEndsWithTheResult) {
  // Taking QEL_NODE out of the environment keeps the program from finding a node through the
  // test's own setting.
  const qel::test::CommandResult run = qel::test::run_command(
      {"/usr/bin/env", "-u", "QEL_NODE", qel::test::program_path("qelnmr00").string(), "HOST"});
  EXPECT_EQ(run.output, "QEL not initialized\nReturn code is " + std::to_string(rc::core_not_running) + "\n");
  EXPECT_EQ(run.exit_code, exit_code_of(rc::core_not_running));
}

}  // namespace
}  // namespace qel::alerts::test
