#include "bench/screen_figure.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "bench/measure.h"
#include "qel/queues.h"
#include "qel/resource.h"

namespace qel::bench {
namespace {

namespace key {
constexpr std::string_view enter = "\r";
constexpr std::string_view tab = "\t";
constexpr std::string_view erase_field = "\x15";
constexpr std::string_view f2 = "\033OQ";
constexpr std::string_view f12 = "\033[24~";
}  // namespace key

// The parts that the benchmark reads by turns on the view of the sample queue STOCK.
struct Part {
  std::string_view number;
  std::string_view name;
};
constexpr Part parts[] = {{"HEXBOLT", "HEXAGON"}, {"WASHER", "WASHERS"}};
constexpr std::string_view stock_queue = "STOCK.QELNODE";

// An element of STOCK, as its view shows it.
struct StockElement {
  Text<10> number;
  Text<30> name;
  Text<8> bin;
  U16 quantity;
};
QEL_ASSERT_SIZE(StockElement, 50);

void stock_parts(const BenchNode& node) {
  Worker([&] {
    node.enter();
    Resource self;
    if (self.open("BSTOCK") != rc::ok) fail("cannot open BSTOCK");
    OpenQueue queue(self.name(), stock_queue);
    for (const Part& part : parts) {
      StockElement element{part.number, part.name, "", {}};
      QueueData record{queue.handle(), sizeof element, &element};
      const Result added = QEL_TQ_ADD(&queue.call(), &record);
      if (added != rc::ok && added != rc::key_exists) fail("cannot stock " + std::string(part.number));
    }
    return std::vector<double>{};
  }).results();
}

// `qel session` in a pseudo-terminal of 80 by 24.
class Terminal {
 public:
  explicit Terminal(const BenchNode& node) {
    winsize size{.ws_row = 24, .ws_col = 80};
    const std::string program = installed_program("qel");
    const std::string directory = node.directory();
    std::fflush(nullptr);
    process_ = forkpty(&master_, nullptr, nullptr, &size);
    if (process_ < 0) fail("no pseudo-terminal");
    if (process_ == 0) {
      setenv("TERM", "xterm", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      execl(program.c_str(), program.c_str(), "-C", directory.c_str(), "session", nullptr);
      _exit(127);
    }
  }
  ~Terminal() {
    close(master_);
    constexpr int patience_in_tenths = 100;
    for (int tenth = 0; tenth < patience_in_tenths; ++tenth) {
      if (waitpid(process_, nullptr, WNOHANG) == process_) return;
      usleep(100'000);
    }
    kill(process_, SIGKILL);
    waitpid(process_, nullptr, 0);
  }

  void press(std::string_view keys) const {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) fail("cannot type");
  }

  // Reads until what came since the last call holds `text`.
  void await(std::string_view text) {
    constexpr int a_minute = 60'000;
    const Clock::time_point begun = Clock::now();
    while (received_.find(text) == std::string::npos) {
      if (microseconds_since(begun) > a_minute * 1000.0 || !read_some(a_minute)) {
        fail("the session never showed \"" + std::string(text) + "\"");
      }
    }
    received_.clear();
  }

  // Reads until the terminal has been quiet for `quiet_ms`, and gives the time of the last output.
  Clock::time_point settle(int quiet_ms) {
    while (read_some(quiet_ms)) {
    }
    received_.clear();
    return last_output_;
  }

 private:
  bool read_some(int timeout_ms) {
    pollfd readable{.fd = master_, .events = POLLIN};
    if (poll(&readable, 1, timeout_ms) != 1) return false;
    char chunk[4096];
    const ssize_t got = read(master_, chunk, sizeof chunk);
    if (got <= 0) fail("the session has ended");
    last_output_ = Clock::now();
    received_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  int master_ = -1;
  pid_t process_ = 0;
  std::string received_;
  Clock::time_point last_output_;
};

}  // namespace

std::vector<double> time_screen(const BenchNode& node, int tries) {
  stock_parts(node);
  constexpr int quiet_ms = 150;
  Terminal terminal(node);
  terminal.await("Press Enter to begin");
  terminal.press(key::enter);
  terminal.settle(quiet_ms);
  terminal.press(std::string(key::f12) + std::string(key::erase_field) + "STOCK" + std::string(key::enter));
  terminal.await("Key value");
  terminal.settle(quiet_ms);
  terminal.press(stock_queue);
  std::vector<double> figures;
  for (int attempt = 0; attempt < tries; ++attempt) {
    const Part& part = parts[attempt % std::size(parts)];
    terminal.press(std::string(key::tab) + std::string(key::tab) + std::string(key::erase_field) +
                   std::string(part.number));
    terminal.settle(quiet_ms);
    const Clock::time_point pressed = Clock::now();
    terminal.press(key::f2);
    terminal.await(part.name);
    const Clock::time_point painted = terminal.settle(quiet_ms);
    figures.push_back(std::chrono::duration<double, std::milli>(painted - pressed).count());
  }
  return figures;
}

}  // namespace qel::bench
