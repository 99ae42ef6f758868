/*
 * Sends spool and operator requests from a second node to the spool resource on the first, and
 * checks what is listed and printed. Each node is given the other's definition before the second
 * one starts. The requests are made in a child process on the second node; the test then follows
 * the job's status and the output from its own process.
 */
#include "spool/testing/spooling.h"
#include "tests/network/network.h"

namespace qel::test {
namespace {

class RemoteSpool : public SpoolingTest {
 protected:
  virtual std::string partner_fields() const { return ""; }

  void prepare() override {
    SpoolingTest::prepare();
    put_on_network(node, partner("NODEB", partner_fields()));
    put_on_network(other, partner("NODEA", partner_fields()));
    other.start();
  }

  // A program on the other node spools three pieces here, and ends at once.
  void spool_from_other(std::string_view printer, const JobNumber& expected) {
    Child requester = other.run([&] {
      Resource program;
      ASSERT_EQ(program.open("REPORTER"), rc::ok);
      SpoolClient client(program, "QELPSR00.NODEA");
      ASSERT_EQ(client.send(SpoolFunction::open, "one\n", printer), rc::ok);
      EXPECT_EQ(client.block.job, expected);
      ASSERT_EQ(client.send(SpoolFunction::add, "two\n"), rc::ok);
      ASSERT_EQ(client.send(SpoolFunction::close_and_print, "three"), rc::ok);
    });
    ASSERT_TRUE(requester.passed());
  }

  Node other{"NODEB"};
};

TEST_F(RemoteSpool, AProgramOnAnotherNodeSpoolsAndEnds) {
  // A line feed comes out as carriage return and line feed, and the last piece gets one although
  // "three" was sent without.
  const std::string text = "one\r\ntwo\r\nthree\r\n";
  spool_from_other("FIRST.NODEA", "001");
  ASSERT_TRUE(comes_to("001", spool::JobStatus::none));
  EXPECT_EQ(printed(), text);
  EXPECT_TRUE(eventually([this] { return !std::filesystem::exists(spool_file("001")); }));
  spool_from_other("FIRST.NODEA", "002");
  EXPECT_TRUE(comes_out(text + text));

  // "QELNODE" is the requester's node, not the spool resource's.
  spool_from_other("PRINTER1.QELNODE", "003");
  EXPECT_TRUE(
      eventually([&] { return read_file(other.directory() / "lpt1.txt").find(text) != std::string::npos; }));
}

// prepare() asks for these fields for both definitions, so each node takes its partner to be the
// unlike one.
class UnlikeNodes : public RemoteSpool {
  std::string partner_fields() const override { return "representation = 1\ncode_page = 437"; }
};

// The utility's record travels in transfer form both ways.
TEST_F(UnlikeNodes, AnOperatorOnTheOtherNodeListsAndReleasesAJob) {
  // Both jobs are held, so they are still there to be listed when the child runs.
  const JobNumber first = spool_job({"ab"}, SpoolFunction::close_and_hold);
  spool_job({"cde"}, SpoolFunction::close_and_hold);
  Child operator_program = other.run([&] {
    Resource program;
    ASSERT_EQ(program.open("OPERATOR"), rc::ok);
    Call call = program.call("QELPSR00.NODEA", patience);
    spool::UtilityRecord record{.operation = spool::UtilityOperation::first_page};
    ASSERT_EQ(QEL_SPOOL_UTIL(&call, &record), rc::ok);
    // The page is the number of the last job listed, here the second of two.
    EXPECT_EQ(record.page, "002");
    ASSERT_EQ(record.count, 2);
    EXPECT_EQ(record.entries[0].number, first);
    EXPECT_EQ(record.entries[0].requester, "TESTER.NODEA");
    EXPECT_EQ(record.entries[0].status, spool::JobStatus::held);
    EXPECT_EQ(record.entries[1].size, 3U);

    // The record is built anew, so that nothing of the listing goes back with it. Only the first
    // job is named, and so "cde" is not printed.
    record = {.operation = spool::UtilityOperation::print, .count = 1, .entries = {{.number = first}}};
    EXPECT_EQ(QEL_SPOOL_UTIL(&call, &record), rc::ok);
  });
  ASSERT_TRUE(operator_program.passed());
  ASSERT_TRUE(comes_to(first, spool::JobStatus::none));
  EXPECT_EQ(printed(), "ab\r\n");
}

}  // namespace
}  // namespace qel::test
