/*
 * Damages, renews and resets the two disk copies of a queue through the maintenance panel, in part
 * while other programs write to it. Expected answers are the message followed by a digit for the
 * primary and one for the alternate: 0 for absent, 1 for current, 2 for marked. After some
 * refusals both digits are simply 0.
 */
#include "queues/testing/queue_fixture.h"

namespace qel::queues {
namespace {

class QueueCopies : public test::QueueTest {
 protected:
  // The message, and then the state words of the primary and the alternate.
  std::string command(std::string_view name) {
    std::string panel = std::string(RESNAME(test::parts_queue).raw()) + std::string(5, '\0');
    const std::string message = enter("QELSUUB0.QELNODE", "QELSUV15", name, panel);
    return message + " " + std::to_string(panel.at(18)) + std::to_string(panel.at(20));
  }

  bool copies_are_identical() {
    return std::ranges::all_of(std::array{"parts.dt", "parts.pr", "parts.s1"},
                               [&](const std::string& stem) { return file(stem + "0") == file(stem + "1"); });
  }
};

TEST_F(QueueCopies, TheAlternateServesOnUntilALostPrimaryIsRenewed) {
  define();
  add_parts(1, 10);
  std::filesystem::remove(node.data() / "parts.dt0");
  // With the primary's data file gone, these parts reach the alternate only, and the primary is
  // marked: 21.
  add_parts(11, 20);
  EXPECT_EQ(command("%DISP"), "0 21");
  restart();
  EXPECT_EQ(all_parts().size(), 20U);
  EXPECT_EQ(verify(), rc::verified);
  // The same answer after a restart shows that the mark was stored.
  EXPECT_EQ(command("%DISP"), "0 21");
  EXPECT_EQ(command("%COPYPA"), "1534 00");
  // Copies the files but leaves the mark, hence still 21; the command ending in R also clears it
  // and gives 11.
  EXPECT_EQ(command("%COPYAP"), "1544 21");
  EXPECT_EQ(command("%COPYAPR"), "1544 11");
  EXPECT_TRUE(copies_are_identical());
  restart();
  EXPECT_EQ(command("%RESETP"), "1565 11");
  EXPECT_EQ(verify(), rc::verified);
}

TEST_F(QueueCopies, ACopyIsRenewedWhileTheQueueIsOpenAndInUse) {
  define(test::parts_table(10'000));
  // Removed before the queue is opened, so that the alternate is marked and refused as a source
  // below.
  std::filesystem::remove(node.data() / "parts.s11");
  OpenQueue queue = open();
  test::Part held = test::part(0);
  ASSERT_EQ(queue.add(bytes_of(held)), rc::ok);
  // The part stays held for update during the whole renewal, and its write afterwards must still
  // succeed.
  ASSERT_EQ(queue.read_for_update(bytes_of(held.number), writable_bytes_of(held)), rc::ok);
  EXPECT_EQ(command("%COPYAP"), "1535 00");

  test::Signal begun;
  test::Child writer = node.run([&] {
    Resource other;
    ASSERT_EQ(other.open("WRITER"), rc::ok);
    OpenQueue same(other.name(), test::parts_queue);
    for (int number = 1; number <= 300; ++number) {
      ASSERT_EQ(same.add(bytes_of(test::part(number))), rc::ok);
      // Lets the renewal start once ten parts are in, with 290 still to be added.
      if (number == 10) begun.post();
    }
  });
  ASSERT_TRUE(begun.wait());
  EXPECT_EQ(command("%COPYPAR"), "1543 11");
  EXPECT_TRUE(writer.passed());

  EXPECT_EQ(queue.write(bytes_of(held)), rc::ok);
  queue.close();
  EXPECT_TRUE(copies_are_identical());
  // The 300 parts from the writer and the one held here.
  EXPECT_EQ(all_parts().size(), 301U);
}

TEST_F(QueueCopies, MarksAreClearedAndWhatCannotBeDoneIsRefused) {
  EXPECT_EQ(command("%DISP"), "1523 00");
  TableDescription table = test::parts_table();
  define(table);
  std::filesystem::rename(node.data() / "parts.dt1", node.data() / "away");
  EXPECT_EQ(open().result(), rc::ok);
  // The file comes back unaltered and nothing was added meanwhile, so the mark can be cleared
  // without copying.
  std::filesystem::rename(node.data() / "away", node.data() / "parts.dt1");
  EXPECT_EQ(command("%RESETA"), "1552 11");

  // Too short to be read in full, so copying from it fails. The alternate must come through
  // unchanged.
  std::filesystem::resize_file(node.data() / "parts.dt0", 1000);
  const std::string sound = file("parts.dt1");
  EXPECT_EQ(command("%COPYPA"), "210|0000|C:\\PARTS.DT0 00");
  EXPECT_EQ(file("parts.dt1"), sound);

  ASSERT_EQ(set_up(SetupFunction::remove, table), rc::ok);
  table.head.options = QueueOption::primary_copy;
  define(table);
  EXPECT_EQ(command("%DISP"), "0 10");
  EXPECT_EQ(command("%COPYPAR"), "1542 00");
  EXPECT_EQ(command("%OTHER"), "201|%OTHER 00");
}

}  // namespace
}  // namespace qel::queues
