/*
 * Tests mailboxes, timers and task posts, with child processes as partners where two tasks have to
 * meet. Each test gets a node directory of its own and starts on coprocessor 3. Parent and child
 * keep step through signals: the child posts once it holds its mailbox or timer, and the parent
 * looks only after that. Several tests then let the child end without a release and check what its
 * end leaves behind.
 */
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/coprocessor/mailboxes.h"
#include "platform/coprocessor/timers.h"
#include "platform/core/node.h"
#include "tests/support/support.h"

namespace qel::platform::coprocessor {
namespace {

// A node directory with its run directory, which is all that the environment needs of a node.
class Environment : public testing::Test {
 protected:
  // The run directory's parent is made first, and both exist before a test opens a mailbox or
  // timer.
  void SetUp() override {
    setenv(node_variable, directory_.path().c_str(), 1);
    const std::filesystem::path run = run_directory(directory_.path());
    make_private_directory(run.parent_path());
    make_private_directory(run);
    use_coprocessor(3);
  }
  void TearDown() override { std::filesystem::remove_all(run_directory(directory_.path())); }

  // A word that parent and children share.
  std::atomic<std::uint32_t>& shared_word() {
    // An anonymous shared mapping reaches a child only by inheritance, so a test must call this
    // before it starts the child. The mapping lasts for the whole process, which is why the test
    // sets the word to 0 itself.
    static auto* word = static_cast<std::atomic<std::uint32_t>*>(
        mmap(nullptr, sizeof(std::atomic<std::uint32_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
             -1, 0));
    return *word;
  }

  test::TemporaryDirectory directory_;
};

TEST_F(Environment, ASendReturnsOnceTheReceiversCallbackHasRun) {
  std::atomic<std::uint32_t>& seen = shared_word();
  seen = 0;
  test::Signal opened, done;
  test::Child partner([&] {
    std::uint16_t handle = 0;
    MailboxId id = 0;
    // The name has a trailing blank here and none in the second open, which must still find it
    // taken: blanks at the end do not count. The callback stores the record and answers with one
    // more.
    ASSERT_EQ(open_mailbox(
                  "PARTNER ", [&](std::uint32_t record) { return seen = record, record + 1; }, handle, id),
              0);
    std::uint16_t other = 0;
    EXPECT_EQ(open_mailbox(
                  "PARTNER", [](std::uint32_t) { return 0U; }, other, id),
              mailbox_error::name_taken);
    opened.post();
    EXPECT_TRUE(done.wait());
    EXPECT_EQ(close_mailbox(handle), 0);
  });
  ASSERT_TRUE(opened.wait());
  MailboxId id = 0;
  // The length is given so that the two zero bytes stay in the name; like blanks, they must not
  // matter.
  ASSERT_EQ(look_up_mailbox(std::string_view("PARTNER\0\0", 9), id), 0);
  std::uint32_t answer = 0;
  EXPECT_EQ(send_to_mailbox(id, 0x80001234, &answer), 0);
  // Read without waiting, since the send may return only after the callback has stored the word.
  EXPECT_EQ(seen, 0x80001234U);
  EXPECT_EQ(answer, 0x80001235U);
  EXPECT_EQ(look_up_mailbox("NOBODY", id), mailbox_error::not_found);
  done.post();
  EXPECT_TRUE(partner.passed());

  // Its owner has gone: the name is free again, and a send to the old one fails at once.
  EXPECT_EQ(look_up_mailbox("PARTNER", id), mailbox_error::not_found);
  EXPECT_NE(send_to_mailbox(id, 1), 0);
  std::uint16_t handle = 0;
  MailboxId own = 0;
  EXPECT_EQ(open_mailbox(
                "PARTNER", [](std::uint32_t) { return 0U; }, handle, own),
            0);
  EXPECT_EQ(close_mailbox(handle), 0);
  // The handle is spent after the first close.
  EXPECT_NE(close_mailbox(handle), 0);
}

TEST_F(Environment, AReceiverThatDiesInItsCallbackFailsTheSend) {
  test::Signal opened;
  test::Child partner([&] {
    std::uint16_t handle = 0;
    MailboxId id = 0;
    // The process ends inside the callback, after the record has arrived and before an answer
    // exists. The sender must get an error and not wait for ever.
    ASSERT_EQ(open_mailbox(
                  "DYING", [](std::uint32_t) -> std::uint32_t { _exit(0); }, handle, id),
              0);
    opened.post();
    test::wait_to_be_killed();
  });
  ASSERT_TRUE(opened.wait());
  MailboxId id = 0;
  ASSERT_EQ(look_up_mailbox("DYING", id), 0);
  EXPECT_EQ(send_to_mailbox(id, 1), mailbox_error::receiver_gone);
}

TEST_F(Environment, TimersAreHeldByOneTaskOfTheCoprocessorAtATime) {
  test::Signal held, done;
  test::Child other([&] {
    ASSERT_EQ(allocate_timer(0), 0);
    held.post();
    EXPECT_TRUE(done.wait());
  });
  ASSERT_TRUE(held.wait());
  // Timer 0 is refused because the child holds it, and the second request for timer 1 because this
  // task holds it already. Coprocessor 4 has a timer 0 of its own, which is free.
  EXPECT_EQ(allocate_timer(0), timer_error::refused);
  EXPECT_EQ(allocate_timer(1), 0);
  EXPECT_EQ(allocate_timer(1), timer_error::refused);
  use_coprocessor(4);
  EXPECT_EQ(allocate_timer(0), 0);
  EXPECT_EQ(release_timer(0), 0);
  // Back to 3 before the releases below, as timer 1 was allocated there.
  use_coprocessor(3);
  done.post();
  EXPECT_TRUE(other.passed());
  // The child never released timer 0; its end has freed it.
  EXPECT_EQ(allocate_timer(0), 0);
  EXPECT_EQ(release_timer(0), 0);
  EXPECT_EQ(release_timer(1), 0);
  EXPECT_NE(release_timer(1), 0);
}

TEST_F(Environment, ATimerCallsBackOnceOnAThreadOfItsOwnUnlessStopped) {
  ASSERT_EQ(allocate_timer(7), 0);
  std::atomic<int> calls = 0;
  std::atomic<std::thread::id> caller;
  // The thread is stored before the count goes up, so a test that sees calls at 1 also sees the
  // caller.
  ASSERT_EQ(start_timer(7, 2, [&] { caller = std::this_thread::get_id(), ++calls; }), 0);
  EXPECT_TRUE(test::eventually([&] { return calls == 1; }));
  EXPECT_NE(caller.load(), std::this_thread::get_id());
  // Stopped long before it is due. The same timer can then be started again, and the count of 2
  // shows that the stopped callback did not run.
  ASSERT_EQ(start_timer(7, 2000, [&] { ++calls; }), 0);
  EXPECT_EQ(stop_timer(7), 0);
  ASSERT_EQ(start_timer(7, 1, [&] { ++calls; }), 0);
  EXPECT_TRUE(test::eventually([&] { return calls == 2; }));
  EXPECT_EQ(release_timer(7), 0);
  EXPECT_NE(start_timer(7, 1, [] {}), 0);
  EXPECT_EQ(calls, 2);
}

TEST_F(Environment, AWaitTakesOnlyTheCodesItWaitsFor) {
  const TaskNumber own = start_task();
  // No task has this number, so the post is refused.
  EXPECT_NE(post_task(static_cast<TaskNumber>(own + 1), PostCode::answered), 0);
  EXPECT_EQ(post_task(own, PostCode::timer), 0);
  std::thread poster([own] { post_task(own, PostCode::answered); });
  EXPECT_EQ(wait_for_post(static_cast<std::uint16_t>(PostCode::answered)), 0);
  poster.join();
  // The wait took the answered post and succeeded, which leaves 0 in the task word. The timer post
  // came earlier but was not waited for, so it is still latched and take_posts returns it alone.
  EXPECT_EQ(task_word(), 0);
  EXPECT_EQ(take_posts(0xFFFF), static_cast<std::uint16_t>(PostCode::timer));

  // The earlier answered post is used up, so this wait runs out. The call itself still returns 0;
  // only the task word tells that the time has passed.
  EXPECT_EQ(wait_for_post(static_cast<std::uint16_t>(PostCode::answered), 2), 0);
  EXPECT_EQ(task_word(), wait_timed_out);
}

// The waiter stands for the task's queue: it is asked again after each post that woke it, until a message
// waits, and a post that is latched already ends the wait without it.
TEST_F(Environment, AWaitForAQueuedMessageSleepsInTheTasksWaiter) {
  const TaskNumber own = start_task();
  // The codes are bits of one mask. The cast around them is needed because | on two 16-bit values
  // gives an int.
  constexpr auto queued_or_answered = static_cast<std::uint16_t>(
      static_cast<std::uint16_t>(PostCode::queued) | static_cast<std::uint16_t>(PostCode::answered));
  int asked = 0;
  // Says no the first time and yes the second, so the wait has to ask exactly twice. Nothing else
  // is posted meanwhile, hence latched() is false both times.
  on_queue_wait([&](const std::function<bool()>& latched) {
    ++asked;
    EXPECT_FALSE(latched());
    return asked == 2;
  });
  EXPECT_EQ(wait_for_post(queued_or_answered), 0);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(take_posts(0xFFFF), 0);

  // Latched before the wait begins, so the waiter is not asked and the count stays at 2.
  EXPECT_EQ(post_task(own, PostCode::answered), 0);
  EXPECT_EQ(wait_for_post(queued_or_answered), 0);
  EXPECT_EQ(asked, 2);
  // The waiter refers to the local `asked`, so it is taken away before the test returns.
  on_queue_wait({});
}

}  // namespace
}  // namespace qel::platform::coprocessor
