/*
 * Supports tests that work across processes, wait on conditions and need files of their own. A
 * child runs its body inside the constructor and ends there, so only the parent returns from it;
 * the verdict travels back as the exit status, which the parent collects once. Posts between
 * processes go through an event counter whose descriptor a fork inherits.
 */
#include "tests/support/support.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "qel/semaphores.h"

namespace qel::test {
namespace {

// A forked child inherits the test's results so far, and so a failure of its parent: it counts only its own.
class ChildFailures : public testing::EmptyTestEventListener {
 public:
  // A failed EXPECT or ASSERT doesn't throw, so a body that returns normally may still have
  // failed.
  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (result.failed()) failed_ = true;
  }
  bool failed() const { return failed_; }

 private:
  std::atomic<bool> failed_ = false;
};

}  // namespace

bool eventually(const std::function<bool()>& condition) {
  const Deadline deadline(patience);
  while (!condition()) {
    if (deadline.passed()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::string read_file(const std::filesystem::path& path) {
  std::ostringstream content;
  content << std::ifstream(path, std::ios::binary).rdbuf();
  return content.str();
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

TemporaryDirectory::TemporaryDirectory() {
  std::string name = std::filesystem::temp_directory_path() / "qel-test-XXXXXX";
  if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a temporary directory");
  path_ = name;
}

TemporaryDirectory::~TemporaryDirectory() {
  // With an error code, a failed removal doesn't throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Child::Child(const std::function<void()>& body) {
  // Output still buffered at the fork would be copied and written by both processes.
  std::fflush(nullptr);
  id_ = fork();
  if (id_ < 0) throw std::runtime_error("cannot fork");
  if (id_ != 0) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  auto* failures = new ChildFailures;  // The listeners own it.
  testing::UnitTest::GetInstance()->listeners().Append(failures);
  bool finished = false;
  try {
    body();
    finished = true;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "child process: %s\n", error.what());
  }
  std::fflush(nullptr);
  // Leaves without exit handlers or static destructors inherited from the parent, hence the flush
  // by hand.
  _exit(finished && !failures->failed() ? 0 : 1);
}

bool Child::passed() {
  int status = -1;
  // Clearing the id makes a later kill() do nothing; a second passed() finds status still -1 and
  // gives false.
  if (id_ != 0) waitpid(std::exchange(id_, 0), &status, 0);
  return status == 0;
}

void Child::kill() {
  if (id_ == 0) return;
  ::kill(id_, SIGKILL);
  waitpid(std::exchange(id_, 0), nullptr, 0);
}

// In semaphore mode a read takes 1, not the whole count: two posts satisfy two waits.
Signal::Signal() : counter_(eventfd(0, EFD_SEMAPHORE | EFD_CLOEXEC)) {}
Signal::~Signal() { close(counter_); }

void Signal::post() { eventfd_write(counter_, 1); }

bool Signal::wait() {
  pollfd watched{counter_, POLLIN};
  eventfd_t taken;
  return poll(&watched, 1, patience) == 1 && eventfd_read(counter_, &taken) == 0;
}

void wait_to_be_killed() {
  for (;;) pause();
}

}  // namespace qel::test
