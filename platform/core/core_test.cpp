#include <sys/mman.h>

#include <mutex>

#include "platform/core/core_header.h"
#include "platform/core/spin_setting.h"

#include "platform/core/node_host.h"
#include "qel/semaphores.h"
#include "tests/support/support.h"

namespace qel::platform {
namespace {

// Both semaphores lie at addresses that are even but no multiple of four.
struct Shared {
  Bytes<2> skew;
  Lock lock;
  Bytes<2> second_skew;
  Event event;
  Far<Text<8>> pointer;
  Text<8> text;
  U32 counter;
};

// Any thread of the holder's process may release a lock, and a release by another process does nothing.
void release_as_any_thread(Lock& lock) QEL_UNCHECKED_LOCKING { lock.unlock(); }

class CoreMemory : public testing::Test {
 protected:
  explicit CoreMemory(std::vector<Setting> settings = {{"devices", "LPT1", "/dev/null"}})
      : host_(std::in_place, directory_.path(), memory_size, std::move(settings)) {
    setenv(node_variable, directory_.path().c_str(), 1);
    host_->open({});
  }

  static Shared& shared() {
    EXPECT_TRUE(attach());
    return *record_in<Shared>(runtime_area());
  }

  static constexpr std::size_t memory_size = 1 << 20;
  test::TemporaryDirectory directory_;
  std::optional<NodeHost> host_;
  test::Signal ready_;
};

TEST_F(CoreMemory, FarPointerHoldsInAProcessThatMapsItElsewhere) {
  shared().text = "HELLO";
  shared().pointer = &shared().text;
  std::byte* const parents_base = far_space::core_base;
  test::Child child([&] {
    ASSERT_EQ(mmap(parents_base, memory_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0),
              parents_base);
    EXPECT_EQ(*shared().pointer, "HELLO");
    EXPECT_NE(far_space::core_base, parents_base);
    EXPECT_EQ(setting(section::devices, "lpt1"), "/dev/null");
  });
  EXPECT_TRUE(child.passed());
  EXPECT_EQ(Far<char>::from_value(far_space::detached).get(), nullptr);
}

TEST(FarPointers, PrivateOnesConvertBackFromSeveralThreads) {
  static int static_data;
  const auto convert = [] {
    int on_stack = 0;
    EXPECT_EQ(Far<int>(&on_stack).get(), &on_stack);
    EXPECT_EQ(Far<int>(&static_data).get(), &static_data);
    EXPECT_EQ(Far<int>(&on_stack).shared(), nullptr);
    EXPECT_EQ(Far<pid_t()>(&getpid).get()(), getpid());
    std::vector<std::vector<char>> heap;
    for (int i = 0; i < 200; ++i) {
      char* last = &heap.emplace_back(40'000).back();
      ASSERT_EQ(Far<char>(last).get(), last);
    }
  };
  std::vector<std::jthread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back(convert);
}

TEST_F(CoreMemory, EventWakesAnotherProcess) {
  shared().event.set();
  test::Child child([&] {
    EXPECT_EQ(DosSemWait(&shared().event, 5), rc::timed_out);
    ready_.post();
    EXPECT_EQ(DosSemWait(&shared().event, test::patience), rc::ok);
  });
  ASSERT_TRUE(ready_.wait());
  shared().event.clear();
  EXPECT_TRUE(child.passed());
}

TEST_F(CoreMemory, LockExcludesProcesses) {
  constexpr int rounds = 20'000, processes = 4;
  std::vector<test::Child> children;
  for (int i = 0; i < processes; ++i) {
    children.emplace_back([] {
      Shared& record = shared();
      for (int round = 0; round < rounds; ++round) {
        const Locked lock(record.lock);
        ++record.counter;
      }
    });
  }
  for (test::Child& child : children) EXPECT_TRUE(child.passed());
  EXPECT_EQ(shared().counter, rounds * processes);
}

TEST_F(CoreMemory, LockOfAKilledHolderGoesToTheNextWaiterEarlyOrLate) {
  const auto hold = [&] {
    shared().lock.lock();
    ready_.post();
    test::wait_to_be_killed();
  };
  test::Child first(hold);
  ASSERT_TRUE(ready_.wait());
  release_as_any_thread(shared().lock);  // not ours: does nothing
  EXPECT_EQ(QEL_REQ_SEM(&shared().lock, 5), rc::timed_out);

  test::Child waiting(hold);
  first.kill();
  ASSERT_TRUE(ready_.wait());
  waiting.kill();

  // So many processes later that the dead holder's place in the table has been used again.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(test::Child([] {
                  for (int round = 0; round < 350; ++round, detach()) ASSERT_TRUE(attach());
                }).passed());
  }
  EXPECT_EQ(QEL_REQ_SEM(&shared().lock, test::patience), rc::ok);
  std::jthread([] { release_as_any_thread(shared().lock); }).join();
  EXPECT_TRUE(shared().lock.try_lock());
}

TEST_F(CoreMemory, SecondHostIsRefusedAndTheEndOfTheFirstEndsWaits) {
  EXPECT_TRUE(node_has_host(directory_.path()));
  EXPECT_THROW(NodeHost(directory_.path(), memory_size, {}), std::runtime_error);
  shared().event.set();
  test::Child child([&] {
    // The fork copied the host's descriptors, which a real program never has.
    closefrom(STDERR_FILENO + 1);
    Shared& record = shared();
    record.counter = 1;
    // Bounded, so that a missed end fails here rather than hanging the run.
    EXPECT_FALSE(record.event.wait(test::patience));
    EXPECT_TRUE(node_gone());
  });
  ASSERT_TRUE(test::eventually([] { return shared().counter == 1; }));
  host_.reset();
  EXPECT_TRUE(child.passed());
  EXPECT_FALSE(node_has_host(directory_.path()));
}

// Waiters spin for as long as the node's setting says before they sleep, or not at all.
class SpinningCoreMemory : public CoreMemory, public testing::WithParamInterface<const char*> {
 protected:
  SpinningCoreMemory() : CoreMemory({{std::string(section::waits), std::string(spin_key), GetParam()}}) {}
};

// Each hand-off comes through, whether its waiter caught it spinning or slept: events as requests and
// answers use them, and a lock's wait as a queue uses it.
TEST_P(SpinningCoreMemory, HandOffsBetweenProcessesArriveEveryTime) {
  struct PingPong {
    Lock lock;
    Event asked;
    Event answered;
    U32 turns;
  };
  constexpr int rounds = 2'000;
  shared();
  PingPong& game = *record_in<PingPong>(runtime_area().subspan(sizeof(Shared)));
  game.asked.set();
  game.answered.set();
  test::Child child([&] {
    ASSERT_TRUE(attach());
    for (int round = 0; round < rounds; ++round) {
      ASSERT_TRUE(game.asked.wait(test::patience));
      game.asked.set();
      game.answered.clear();
      Locked lock(game.lock);
      while (game.turns % 2 == 0) ASSERT_TRUE(game.lock.wait(test::patience));
      game.turns = game.turns + 1;
      game.lock.notify_all();
    }
  });
  for (int round = 0; round < rounds; ++round) {
    game.answered.set();
    game.asked.clear();
    ASSERT_TRUE(game.answered.wait(test::patience));
    Locked lock(game.lock);
    game.turns = game.turns + 1;
    game.lock.notify_all();
    while (game.turns % 2 == 1) ASSERT_TRUE(game.lock.wait(test::patience));
  }
  EXPECT_TRUE(child.passed());
  EXPECT_EQ(game.turns, 2 * rounds);
}

INSTANTIATE_TEST_SUITE_P(Bounds, SpinningCoreMemory, testing::Values("0", "1", "1000"));

// A process killed while it spins is no longer counted among the node's spinners, which would otherwise
// keep all others from spinning in the end.
TEST_F(CoreMemory, AKilledSpinnerLeavesTheCountOfSpinners) {
  ASSERT_TRUE(attach());
  test::Child child([&] {
    ASSERT_TRUE(attach());
    // As a waiter of this process counts itself in the middle of its spin.
    core_header()->processes[this_process() % most_processes].spinning += 1;
    core_header()->spinning += 1;
    ready_.post();
    test::wait_to_be_killed();
  });
  ASSERT_TRUE(ready_.wait());
  EXPECT_EQ(core_header()->spinning, 1);
  child.kill();
  EXPECT_TRUE(test::eventually([] { return core_header()->spinning == 0; }));
}

}  // namespace
}  // namespace qel::platform
