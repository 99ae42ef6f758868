/*
 * Runs real nodes with small test programs and checks how they are launched, relaunched, given up
 * and cleared up after. Most tests define programs, send them requests through ask() and compare
 * the answer or the bracketed result; others kill or suspend a process first and then look at the
 * directory entry that the test shares with the node. Since launches and deaths are handled by
 * another process, states are awaited with test::eventually() rather than checked once. The last
 * test starts a node of its own to check the national-language configuration.
 */
#include <gmock/gmock.h>

#include <csignal>
#include <future>
#include <thread>

#include "qel/nls.h"
#include "runtime/kernel/directory.h"
#include "tests/node/node.h"

namespace qel {
namespace {

using testing::HasSubstr;

class Supervision : public test::NodeTest {
 protected:
  // The small core memory lets the sending loop of FullCoreMemoryGivesAResultAndTheNodeStillStops
  // run into rc::no_memory after a limited number of messages.
  void prepare() override { node.configure("", "memory_mib", "4"); }

  // The extra text follows directly on the program's own keys, so it must begin with keys of that
  // table; after them it may open further tables, as the AUTO definition does.
  void define(std::string_view name, std::string_view program, std::string_view more) const {
    node.define("[[program]]\nname='" + std::string(name) + "'\nprogram='" + std::string(program) + "'\n" +
                std::string(more));
  }

  // The answer's text, or the result in brackets.
  std::string ask(std::string_view server, std::string_view text) const {
    Call block = self.call(make_name(server).view(), test::patience);
    char answer[80];
    SendReceiveBlock exchange{static_cast<std::uint32_t>(text.size()), text.data(), sizeof answer, answer};
    const Result result = QEL_SNDREC(&block, &exchange);
    // Both outcomes become one string that a test can compare: an answer "A" stays "A", while a
    // request cancelled with result 151 gives "[151]".
    return result == rc::ok ? std::string(answer, block.length) : "[" + std::to_string(result) + "]";
  }

  // The jthreads are joined when the vector goes out of scope, so this returns only after the last
  // round, and the reference to `between` stays valid throughout. A failing ASSERT leaves only the
  // lambda, which ends that thread's rounds but not the others'.
  void ask_from_eight_threads(int rounds, const std::function<void(int)>& between) const {
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < 8; ++thread) {
      threads.emplace_back([=, this, &between] {
        for (int round = 0; round < rounds; ++round) {
          // Thread 3 in round 7 sends "x3/7" and must get "X3/7", so an answer that reached the
          // wrong thread or came from another round is noticed.
          const std::string own = std::to_string(thread) + "/" + std::to_string(round);
          ASSERT_EQ(ask("ECHO", "x" + own), "X" + own);
          between(round);
        }
      });
    }
  }

  // Under the entry's lock, which every change of the queue holds.
  static std::uint32_t queue_length(std::string_view name) {
    DirectoryEntry& entry = *test::find_resource(name);
    const Locked lock(entry.lock);
    return entry.state->queue_length;
  }

  // In /proc/N/stat the state letter follows the command name's closing parenthesis, and T means
  // stopped by a signal.
  static bool is_suspended(std::string_view name) {
    return test::read_file("/proc/" + std::to_string(test::process_of(name)) + "/stat").find(") T ") !=
           std::string::npos;
  }
};

TEST_F(Supervision, FirstRequestStartsTheServerAndEachThreadGetsItsOwnAnswers) {
  define("ECHO", "echo_server", "on_demand=true");
  EXPECT_EQ(test::process_of("ECHO"), 0);
  ask_from_eight_threads(500, [](int) {});
}

// With IDLE=0 the server keeps ending between requests, so some of them arrive just as it goes.
// Each must still be answered, by the old process or by a new one.
TEST_F(Supervision, NoRequestIsLostToAServerThatEndsWhenIdle) {
  define("ECHO", "echo_server", "on_demand=true\nstart_text='IDLE=0'");
  std::atomic<pid_t> last = 0;
  std::atomic<int> lives = 0;
  ask_from_eight_threads(60, [&](int round) {
    // A life is counted when the number differs from the one last seen by any of the threads; 0
    // means that no process runs just now.
    if (const pid_t now = test::process_of("ECHO"); now != 0 && last.exchange(now) != now) ++lives;
    // Rounds 0 to 24 wait 0 to 888 microseconds in steps of 37; round 25 gives 925 and wraps to
    // 25.
    std::this_thread::sleep_for(std::chrono::microseconds(round * 37 % 900));  // spreads the arrivals
  });
  EXPECT_GT(lives, 1);
  EXPECT_EQ(node.console(), "");
}

// A program that has purged may still be going; the next process of it starts only once it has gone.
TEST_F(Supervision, AProgramThatHasPurgedIsGoneBeforeItsNextProcessStarts) {
  define("PUPPET", "puppet", "on_demand=true\nstart_text='alive'");
  ASSERT_EQ(ask("PUPPET", ""), "alive");
  const pid_t lingering = test::process_of("PUPPET");
  ASSERT_EQ(ask("PUPPET", "linger"), "alive");
  // The entry's record goes at the purge, while the process itself is still running, as the next
  // line checks.
  ASSERT_TRUE(test::eventually([] { return test::find_resource("PUPPET")->record == nullptr; }));
  // Signal 0 is not delivered; the call only tells whether the process still exists.
  ASSERT_EQ(::kill(lingering, 0), 0);
  EXPECT_EQ(ask("PUPPET", ""), "alive");
  EXPECT_NE(::kill(lingering, 0), 0);
  EXPECT_NE(test::process_of("PUPPET"), lingering);
}

TEST_F(Supervision, KilledServerCancelsItsRequestsAndLeavesNothingBehind) {
  define("PUPPET", "puppet", "on_demand=true\nstart_text='alive'");
  ASSERT_EQ(ask("PUPPET", ""), "alive");
  // Measured while a PUPPET process is up, as one is again at the end of each round, so the last
  // comparison sets like against like.
  const std::size_t before = test::settled_core_memory();
  for (const char* order : {"hold the lock", "hang"}) {
    auto taken = std::async(std::launch::async, [&] { return ask("PUPPET", order); });
    ASSERT_TRUE(test::eventually([] { return is_suspended("PUPPET"); }));
    std::future<std::string> queued;
    // queue_length() takes the entry's lock and would wait for a stopped process that holds it, so
    // a second request is queued and counted only in the "hang" round.
    if (order == std::string_view("hang")) {
      queued = std::async(std::launch::async, [&] { return ask("PUPPET", ""); });
      ASSERT_TRUE(test::eventually([] { return queue_length("PUPPET") == 1; }));
    }
    test::kill_resource("PUPPET");
    EXPECT_EQ(taken.get(), "[151]");
    EXPECT_EQ(queued.valid() ? queued.get() : "[151]", "[151]");
    // A killed program that starts on demand may be launched by the next request, so the entry
    // must be usable again at once, even when its lock was held at the death.
    EXPECT_EQ(ask("PUPPET", ""), "alive");
  }
  EXPECT_TRUE(test::eventually([&] { return test::core_memory_in_use() <= before; }));
}

// Each way of failing has its own result: no such program file, a start that the program refuses,
// a death during the start, a program that requests may not start, and a name that is not defined.
TEST_F(Supervision, ProgramThatCannotStartFailsItsRequestsAndIsNotStartedInALoop) {
  define("MISSING", "no_such_program", "on_demand=true");
  define("REFUSER", "puppet", "on_demand=true\nstart_text='refuse'");
  define("CRASHER", "puppet", "on_demand=true\nstart_text='crash'");
  define("MANUAL", "puppet", "");
  define("LOOPER", "puppet", "automatic=true\nstart_text='crash when started'");
  const std::pair<const char*, const char*> cases[] = {{"MISSING", "[153]"},
                                                       {"REFUSER", "[174]"},
                                                       {"CRASHER", "[151]"},
                                                       {"MANUAL", "[174]"},
                                                       {"NOBODY", "[173]"}};
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(ask(name, ""), expected) << name;
    // A message without a waiting requester must not keep the program starting over and over
    // either, so the entry has to come to rest after it.
    self.send(make_name(name).view(), {});
    EXPECT_TRUE(test::wait_until_ended(name)) << name;
  }
  // MANUAL refuses a request but can be started explicitly; its death during the start then
  // reaches the starter as rc::cancelled.
  EXPECT_EQ(self.start_resource("MANUAL.QELNODE", "crash", test::patience), rc::cancelled);
  EXPECT_EQ(self.start_resource("LOOPER.QELNODE", "", test::patience), rc::ok);
  EXPECT_TRUE(test::wait_until_ended("LOOPER"));
}

// LATE fails twice and stays up at its third launch. NEVER fails five times in quick succession,
// which is the supervisor's limit, so its count of starts must stop at 5.
TEST_F(Supervision, AutomaticProgramWhoseStartFailsIsStartedAgainUntilItKeepsFailing) {
  define("LATE", "puppet", "automatic=true\nstart_text='refuse twice'");
  define("NEVER", "puppet", "automatic=true\nstart_text='refuse'");
  restart();
  const auto starts_of = [this](std::string_view name) {
    return std::atoi(test::read_file(node.directory() / ("starts." + std::string(name))).c_str());
  };
  EXPECT_TRUE(
      test::eventually([&] { return starts_of("LATE") == 3 && test::find_resource("LATE")->started(); }));
  EXPECT_EQ(ask("LATE", ""), "refuse twice");
  // Nothing is left that would launch it again.
  EXPECT_TRUE(test::eventually([&] {
    // `launched` falls to 0 when the ended process is forgotten, and a further launch would be
    // asked for in that same step, so both must be clear before the count is final.
    const kernel::EntryState& state = *test::find_resource("NEVER")->state;
    return starts_of("NEVER") == 5 && state.launched == 0 && !state.launch_wanted;
  }));
  EXPECT_EQ(ask("NEVER", ""), "[174]");
}

TEST_F(Supervision, AutomaticProgramComesBackAndWhatItHadStartedIsPurged) {
  define("AUTO", "puppet",
         "automatic=true\nstart_text='back'\n[[printer]]\nname='P'\nowner='AUTO'\ndevice='LPT1'\n"
         "[[message_queue]]\nname='INBOX'\nautomatic=true\n[[message_queue]]\nname='SPARE'\n");
  restart();
  EXPECT_TRUE(test::find_resource("INBOX")->started());
  EXPECT_FALSE(test::find_resource("SPARE")->started());
  test::kill_resource("AUTO");
  // The request may arrive before the new process is up; it waits in the queue and is answered
  // after the relaunch.
  EXPECT_EQ(ask("AUTO", ""), "back");

  test::Signal started;
  // The child opens OWNER, a name without a definition, and starts the printer from it. Its death
  // must therefore purge two entries: P, which stays in the directory because it is defined, and
  // OWNER, which disappears.
  test::Child owner = node.run([&] {
    Resource own;
    ASSERT_EQ(own.open("OWNER"), rc::ok);
    ASSERT_EQ(QEL_START_CB(test::find_resource("P"), nullptr), rc::ok);
    started.post();
    test::wait_to_be_killed();
  });
  ASSERT_TRUE(started.wait());
  EXPECT_EQ(Resource().open("OWNER"), rc::start_refused);
  auto waiting = std::async(std::launch::async, [&] { return ask("P", ""); });
  // The request must be in P's queue before the owner is killed, or it would be refused with 174
  // instead of cancelled with 151.
  ASSERT_TRUE(test::eventually([] { return queue_length("P") == 1; }));
  owner.kill();
  EXPECT_EQ(waiting.get(), "[151]");
  EXPECT_EQ(ask("P", ""), "[174]");
  EXPECT_TRUE(test::eventually([] { return !test::find_resource("OWNER"); }));
}

TEST_F(Supervision, FullCoreMemoryGivesAResultAndTheNodeStillStops) {
  define("ECHO", "echo_server", "on_demand=true");
  ASSERT_EQ(ask("ECHO", "a"), "A");
  // A suspended server takes nothing from its queue, so the messages pile up until core memory is
  // full. Status and stop must then manage without more of it.
  test::suspend_resource("ECHO");
  const std::string data(200, 'x');
  Result result = rc::ok;
  while (result == rc::ok) result = self.send("ECHO.QELNODE", text_bytes(data));
  EXPECT_EQ(result, rc::no_memory);
  EXPECT_EQ(node.qel({"status"}).exit_code, 0);
  const test::CommandResult stopped = node.qel({"stop"});
  EXPECT_EQ(stopped.exit_code, 0) << stopped.output;
  EXPECT_TRUE(test::eventually(platform::node_gone));
  EXPECT_EQ(ask("ECHO", "a"), "[1024]");
}

TEST(NodeStart, TakesItsNationalLanguageFromTheConfiguration) {
  test::Node node;
  // This configuration names the host code page but no PC code page and no tables, and the start
  // must be refused with a message rather than go on.
  test::write_file(node.data() / "qelnls.cfg", "COUNTRY=81\r\nHOSTCODE=930\r\n");
  const test::CommandResult refused = node.qel({"start"});
  EXPECT_NE(refused.exit_code, 0);
  EXPECT_THAT(refused.output, HasSubstr("VOM1102"));

  test::write_file(
      node.data() / "qelnls.cfg",
      "COUNTRY=81\r\nPCCODE=932\r\nHOSTCODE=930\r\nAETBL=AE932930.TBL\r\nDBCSCNVTBL=DB932930.TBL\r\n");
  node.start();
  node.join();
  EXPECT_EQ(QEL_GTCP(), 932);
  char host[8], back[8]{};
  std::uint16_t length = 0;
  // The four bytes are "A", one double-byte character and "1". The host form has six, because
  // shift-out 0E and shift-in 0F enclose the double-byte character. The literal is split before
  // the 1, which would otherwise be read as part of the hexadecimal escape.
  EXPECT_EQ(QEL_XLAT_SOSI(932,
                          "A\x82\x60"
                          "1",
                          4, 930, 8, host, &length, nullptr, TextLength::given),
            rc::ok);
  EXPECT_EQ(std::string_view(host, length), "\xC1\x0E\x42\xC1\x0F\xF1");
  EXPECT_EQ(QEL_XLAT_SOSI(930, host, length, 932, 8, back, nullptr, nullptr, TextLength::given), rc::ok);
  EXPECT_STREQ(back,
               "A\x82\x60"
               "1");
}

}  // namespace
}  // namespace qel
