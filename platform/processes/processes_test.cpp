/*
 * Checks that threads start, run and are joined, and that programs and libraries are found by name
 * and run with their arguments untouched.
 */
#include "platform/processes/programs.h"
#include "platform/processes/threads.h"
#include "tests/support/support.h"

namespace qel::platform {
namespace {

TEST(Threads, RunOnARoomyStackAndAreJoinedByTheCleanUp) {
  const ThreadEntry deep = [](void* done) {
    // Far more than the 4000 bytes asked for below, so it fits because the thread has a normal
    // stack.
    volatile char room[200'000];
    room[0] = 1;
    *static_cast<int*>(done) = room[0];
  };
  int done = 0;
  std::int16_t id = 0;
  void* stack = nullptr;
  for (const std::uint16_t refused : {0, 4001}) {
    EXPECT_EQ(START_THREAD(deep, refused, &done, &id, &stack), rc::thread_not_started);
    EXPECT_EQ(id, -1);
  }
  ASSERT_EQ(START_THREAD(deep, 4000, &done, &id, &stack), rc::ok);
  EXPECT_GT(id, 0);
  EXPECT_EQ(_QEL_CLEANUPTHREAD(stack), rc::ok);
  EXPECT_EQ(done, 1);
}

TEST(Programs, AreFoundByNameAloneAndRunWithoutAShell) {
  EXPECT_TRUE(find_program("MERGE_MESSAGES.EXE"));
  EXPECT_FALSE(find_program("../bin/merge_messages"));
  // A shell would end the command at the semicolon. Passed whole as one argument, the text differs
  // from "b" and the test program exits with 1.
  EXPECT_EQ(run_program({"test", "a; exit 0", "=", "b"}), 1);
  EXPECT_EQ(run_program({"no-such-program"}), std::nullopt);

  const auto module = Module::load("DOSCALLS");
  ASSERT_TRUE(module);
  EXPECT_EQ(module->entry<decltype(DosSleep)>("DosSleep")(0), rc::ok);
  EXPECT_FALSE(Module::load("NOSUCH"));
}

}  // namespace
}  // namespace qel::platform
