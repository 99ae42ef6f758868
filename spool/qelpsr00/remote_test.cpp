#include "spool/testing/spooling.h"
#include "tests/network/network.h"

namespace qel::test {
namespace {

class RemoteSpool : public SpoolingTest {
 protected:
  void prepare() override {
    SpoolingTest::prepare();
    put_on_network(node, partner("NODEB"));
    put_on_network(other, partner("NODEA"));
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

}  // namespace
}  // namespace qel::test
