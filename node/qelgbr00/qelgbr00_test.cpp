/*
 * Checks the parameter reader by itself, then runs the bridge in a node where a named pipe plays
 * the device services. A line with a number written to the pipe raises that event, and the test
 * program is the partner that reads what the bridge tells it. The log and the node segment show
 * the rest.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "logging/testing/support.h"
#include "node/kwxcalls/kwxcalls.h"
#include "node/qelgbr00/parameters.h"
#include "platform/core/node.h"

namespace qel::bridge {
namespace {

TEST(BridgeParameters, EachFaultHasItsResult) {
  // Each faulty text has a single fault, so its result is unambiguous. The second text mixes cases
  // and separators, and 32768 is one more than a signed 16-bit number holds.
  const std::pair<const char*, Result> cases[] = {{"", 0},
                                                  {"a=app.qelnode, b=d G=0 H=R P=U T=250 W=E", 0},
                                                  {"X=1", 1454},
                                                  {"AB=1", 1454},
                                                  {"A=EIGHTEEN.CHARACTER", 1458},
                                                  {"B=E", 1459},
                                                  {"H=X", 1460},
                                                  {"P=", 1461},
                                                  {"W=Y", 1462},
                                                  {"G=32768", 1463},
                                                  {"G=1x", 1463},
                                                  {"T=0", 1464},
                                                  {"P=U", 1465}};
  for (const auto& [text, result] : cases) {
    Parameters parameters;
    EXPECT_EQ(read_parameters(text, parameters), result) << text;
  }
}

class Bridge : public test::NodeTest {
 protected:
  void prepare() override {
    const std::filesystem::path path = node.directory() / kwx::event_pipe;
    ASSERT_EQ(mkfifo(path.c_str(), S_IRUSR | S_IWUSR), 0);
    // On Linux, opening a pipe for both directions does not wait for another end, and a reader
    // sees no end of file while this descriptor is open.
    pipe_ = platform::FileDescriptor(open(path.c_str(), O_RDWR | O_CLOEXEC));
  }

  void raise(std::string_view lines) { ASSERT_GT(write(pipe_.get(), lines.data(), lines.size()), 0); }
  Result start(std::string_view text) {
    return self.start_resource("QELGBR00.QELNODE", text, test::patience);
  }

  int told() {
    const Message message = self.take(test::patience).message;
    return message && message->MSGTYPE == MessageType::data ? message->body<U16>()->get() : -1;
  }

  platform::FileDescriptor pipe_;
};

TEST_F(Bridge, APowerFailureStopsTheNodeAndIsRecorded) {
  ASSERT_EQ(start("A=TESTER.QELNODE,P=C"), rc::ok);
  EXPECT_EQ(told(), 99);
  raise("3\n");
  EXPECT_EQ(told(), 3);
  EXPECT_EQ(test::logged(self, 1451).size(), 1U);
  raise("8\n");
  EXPECT_EQ(told(), 8);
  self.purge();
  ASSERT_TRUE(test::eventually(platform::node_gone));

  // Tried again until it succeeds, since the old node may still be clearing away.
  ASSERT_TRUE(test::eventually([this] { return node.qel({"start"}).exit_code == 0; }));
  rejoin();
  EXPECT_EQ(test::logged(self, 1457).size(), 1U);
  EXPECT_EQ(locate_segment<NodeSegment>()->end_cause, 6);
}

TEST_F(Bridge, PendingIgnoredAndSingleEvents) {
  // Raised before the bridge starts, so both are found pending. Only event 3 is logged; the power
  // failure is left out.
  raise("3\n8\n");
  ASSERT_EQ(start("A=TESTER.QELNODE P=U"), rc::ok);
  EXPECT_EQ(told(), 99);
  const std::vector<LogRecord> pending = test::logged(self, 1450);
  ASSERT_EQ(pending.size(), 1U);
  EXPECT_THAT(pending[0].text.str(), testing::HasSubstr("temperature"));

  // Event 7 is ignored, yet the handler has to be set again after it, or 10 would not arrive.
  raise("7\nnonsense\n10\n");
  EXPECT_EQ(told(), 10);
  // The second 10 is not told, as the first disabled that event. Event 8 reaches the partner, so
  // with P=U the node goes on and 4 still comes.
  raise("10\n8\n4\n");
  EXPECT_EQ(told(), 8);
  EXPECT_EQ(told(), 4);
  EXPECT_EQ(self.stop_resource("QELGBR00.QELNODE", test::patience), rc::ok);
  EXPECT_EQ(told(), 98);
}

class BridgeWithoutServices : public Bridge {
  void prepare() override {
    // The module cannot be loaded from this, so the first device service called reports that the
    // services are missing; that number is the one logged.
    test::write_file(node.directory() / "libkwxcalls.so", "not a module");
    node.configure("", "program_directories", "['.']");
  }
};

TEST_F(BridgeWithoutServices, TheStartFails) {
  EXPECT_EQ(start(""), 1452);
  const std::vector<LogRecord> failures = test::logged(self, 1452);
  ASSERT_EQ(failures.size(), 1U);
  EXPECT_EQ(failures[0].number, "65520");
}

}  // namespace
}  // namespace qel::bridge
