// The driver as its clients meet it: the driver's process, and clients in processes of their own.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <future>
#include <thread>

#include "platform/core/node.h"
#include "qel/far.h"
#include "tests/support/support.h"
#include "transport/mapdevdr/client/map_driver.h"
#include "transport/mapdevdr/driver_rig.h"
#include "transport/mapdevdr/packet.h"

// Handed to posix_spawn, so the driver inherits this process's environment with the run-time
// directory that DriverProcess sets in it.
extern char** environ;

namespace qel::map {
namespace {

using qel::test::Child;
using qel::test::eventually;
using qel::test::read_file;
using qel::test::Signal;
using qel::test::TemporaryDirectory;
using qel::test::write_file;
using test::Bytes;
using test::high;
using test::low;
using test::words;

// Receive and wait requests carry this timeout as two words, the low half first.
constexpr std::uint32_t patience = 60'000;

// The driver's process, serving in a run-time directory of the test's own.
class DriverProcess {
 public:
  // The variable has to be set before start(), because the driver receives a copy of the
  // environment when it is spawned. The directory is closed to other users, without which the
  // driver refuses to serve from it.
  explicit DriverProcess(std::string_view parameters) {
    run_ = scratch_.path() / "run";
    std::filesystem::create_directory(run_);
    std::filesystem::permissions(run_, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", run_.c_str(), 1);
    file_ = scratch_.path() / "MAPDEVDR.PRM";
    write_file(file_, parameters);
  }
  // ended() sets process_ to 0 once it has reaped the driver, so no signal goes to a process
  // number that the system may have given to another process.
  ~DriverProcess() {
    if (process_ > 0) {
      kill(process_, SIGKILL);
      waitpid(process_, nullptr, 0);
    }
  }

  // Starts it on the file, or on `file` in its place.
  void start(std::optional<std::string> file = std::nullopt) {
    const std::string program = platform::installation_directory() + "/bin/mapdevdr";
    const std::string output = (scratch_.path() / "output").string();
    std::vector<std::string> arguments{program, "--hold", "0", file.value_or(file_.string())};
    std::vector<char*> pointers;
    // The pointers lead into the strings of arguments, which must stay alive and unchanged until
    // the spawn has returned.
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Standard output goes to a file that is emptied at each start. output() reads it back, and
    // tests compare it in full.
    posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_EQ(posix_spawn(&process_, program.c_str(), &files, nullptr, pointers.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);
  }

  // True once it serves; false when it ended first.
  bool serving() {
    // Tries to open until it works. The end of the driver also stops the polling, so a driver that
    // fails at once does not cost the full wait, and the last check turns that case into false.
    return eventually([&] {
             if (ended()) return true;
             std::uint32_t handle;
             const std::uint16_t status = MapDriverOpen(&handle);
             if (status != static_cast<std::uint16_t>(Status::done)) return false;
             // A process may hold one open at a time, so keeping this one would make the test's
             // own Client fail.
             MapDriverClose(handle);
             return true;
           }) &&
           !ended();
  }

  bool has_ended() { return ended(); }
  // Its exit code once it has ended by itself.
  std::optional<int> exit_code() {
    // Empty when the driver still runs after the wait, and -1 when a signal ended it.
    if (!eventually([&] { return ended(); })) return std::nullopt;
    return exit_code_;
  }

  std::string output() const { return read_file(scratch_.path() / "output"); }
  const std::filesystem::path& run_directory() const { return run_; }
  void terminate() const { kill(process_, SIGTERM); }

 private:
  // Reaps the driver at the first call that finds it gone and keeps its exit code. Later calls
  // answer from process_ alone, because a second waitpid for a reaped process would fail. Before
  // start() the driver counts as ended too.
  bool ended() {
    if (process_ <= 0) return true;
    int status = 0;
    // With WNOHANG the result is 0 while the driver runs, which differs from its process number.
    if (waitpid(process_, &status, WNOHANG) != process_) return false;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    process_ = 0;
    return true;
  }

  TemporaryDirectory scratch_;
  std::filesystem::path run_, file_;
  pid_t process_ = 0;
  std::optional<int> exit_code_;
};

// An open of this process.
class Client {
 public:
  // A failed open is kept as a status, so a test can look at the refusal through open_status().
  Client() { status_ = MapDriverOpen(&handle_); }
  ~Client() {
    if (opened()) MapDriverClose(handle_);
  }
  bool opened() const { return status_ == static_cast<std::uint16_t>(Status::done); }
  std::uint32_t handle() const { return handle_; }
  Status open_status() const { return static_cast<Status>(status_); }

  // Both byte strings are taken by reference because the driver's answer is written back into
  // them.
  Status call(Function function, Bytes& parameters, Bytes& data) {
    return static_cast<Status>(MapDriverIOCtl(
        handle_, category, static_cast<std::uint8_t>(function), parameters.data(),
        static_cast<std::uint16_t>(parameters.size()), data.data(), static_cast<std::uint16_t>(data.size())));
  }
  // Works on its own copy of the parameters, so whatever the driver writes back is lost; callers
  // that need it use the overload above.
  Status call(Function function, Bytes parameters = {}) {
    Bytes none;
    return call(function, parameters, none);
  }

  Status wait_until_ready(std::uint16_t adapter = every_adapter) {
    return call(Function::wait_until_ready, words({adapter, low(patience), high(patience)}));
  }
  Status send(Bytes request) {
    Bytes packet = words({0, static_cast<std::uint16_t>(request.size()), 1});
    return call(Function::send, packet, request);
  }
  // The data is made size bytes long before the call and keeps that length however short the
  // message is. With a timeout of 0 the call does not wait and gives nothing_to_receive when no
  // message is there.
  Status receive(Bytes& data, std::uint32_t timeout = patience, std::uint16_t size = 240) {
    Bytes packet = words({0, size, low(timeout), high(timeout), 0});
    data.assign(size, std::byte{0});
    return call(Function::receive, packet, data);
  }

 private:
  std::uint32_t handle_ = 0;
  std::uint16_t status_ = 0;
};

// A request of code 0x0203 from `client`, numbered, whose reference names `block`.
Bytes numbered_request(std::uint16_t client, std::uint16_t number, std::vector<std::byte>& block) {
  // The client and the number at offsets 2 and 4 come back at the same offsets of the
  // confirmation, which is how a test recognises its own.
  Bytes request(16);
  set_word_of(request, 0, 0x0203);
  set_word_of(request, 2, client);
  set_word_of(request, 4, number);
  set_word_of(request, 10, static_cast<std::uint16_t>(block.size()));
  // The request carries the address of the block and not its bytes, so the block has to outlive
  // the call that sends it.
  const std::uint32_t reference = Far<void>(block.data()).value();
  set_word_of(request, 12, low(reference));
  set_word_of(request, 14, high(reference));
  return request;
}

TEST(Scenarios, TwoClientsEachReceiveTheirOwnConfirmations) {
  DriverProcess driver("# 3 0 D000 ;");
  driver.start();
  ASSERT_TRUE(driver.serving());
  EXPECT_EQ(driver.output(), "");

  // These put the two clients in order: each posts sent after its hundred rounds, both_sent lets
  // client 2 try a reset while client 1 still has its open, and other_killed tells it that client
  // 1 is gone.
  Signal sent, both_sent, reset_refused, other_killed;
  const auto client = [&](std::uint16_t number) {
    return Child([&, number] {
      Client open;
      ASSERT_TRUE(open.opened());
      // A second open by the same process is refused while the first lasts, and the first goes on
      // working.
      Client again;
      EXPECT_EQ(again.open_status(), Status::general_failure);
      ASSERT_EQ(open.wait_until_ready(), Status::done);
      std::vector<std::byte> block(100, std::byte(number));
      // The pool has 24 buffers, so if they were not given back they would run out long before a
      // hundred rounds are done.
      for (std::uint16_t round = 0; round < 100; ++round) {
        ASSERT_EQ(open.send(numbered_request(number, round, block)), Status::done);
        Bytes confirmation;
        ASSERT_EQ(open.receive(confirmation), Status::done);
        ASSERT_EQ(word_of(confirmation, 2), number);
        ASSERT_EQ(word_of(confirmation, 4), round);
        ASSERT_EQ(double_word_of(confirmation, 12), 0u);
      }
      sent.post();
      // Client 1 stays here with its device open until it is killed, so its end reaches the driver
      // as a dropped connection without a close request.
      if (number == 1) qel::test::wait_to_be_killed();
      ASSERT_TRUE(both_sent.wait());
      EXPECT_EQ(open.call(Function::reset_sole_user, words({every_adapter, 0, 0})), Status::reset_refused);
      reset_refused.post();
      ASSERT_TRUE(other_killed.wait());
      // Every d1 buffer is back: 24 confirmations wait on this open, and the 25th request finds none.
      for (std::uint16_t round = 0; round < 24; ++round)
        ASSERT_EQ(open.send(test::request_of(0x0200, 20)), Status::done) << round;
      Bytes packet = words({0, 20, 1});
      Bytes request = test::request_of(0x0200, 20);
      EXPECT_EQ(open.call(Function::send, packet, request), Status::no_buffer_free);
      // The other's end leaves this open the sole user.
      ASSERT_TRUE(eventually([&] {
        return open.call(Function::reset_sole_user, words({every_adapter, 0, 0})) == Status::done;
      }));
      EXPECT_EQ(open.wait_until_ready(), Status::done);
      Bytes confirmation;
      // The 24 confirmations that were waiting went with the reset.
      EXPECT_EQ(open.receive(confirmation, 0), Status::nothing_to_receive);
    });
  };
  Child first = client(1), second = client(2);
  // One wait for the post of each client.
  ASSERT_TRUE(sent.wait() && sent.wait());
  both_sent.post();
  ASSERT_TRUE(reset_refused.wait());
  first.kill();
  other_killed.post();
  EXPECT_TRUE(second.passed());
}

TEST(Scenarios, TheDriverEndingInsideASectionStillServes) {
  DriverProcess driver("# 3 0 D000");
  driver.start();
  ASSERT_TRUE(driver.serving());
  EXPECT_EQ(driver.output(), "\aMAP0011: Parameter file delimiter not found\n");
  Client open;
  ASSERT_EQ(open.wait_until_ready(0), Status::done);
  // Eleven words: the adapter's number, then a count and a size for each of the five pools.
  Bytes parameters(22), none;
  EXPECT_EQ(open.call(Function::query_parameters, parameters, none), Status::done);
  EXPECT_EQ(parameters, words({0, 24, 256, 20, 1008, 24, 256, 4, 1008, 20, 1008}));
}

// A close has closed when it returns: the process may open again at once.
TEST(Scenarios, AProcessOpensAgainRightAfterItsClose) {
  DriverProcess driver("# 3 0 D000 ;");
  driver.start();
  ASSERT_TRUE(driver.serving());
  // Each round's Client closes as the round ends, and the next one opens straight away from the
  // same process. Were the close answered before the driver had dropped the client, a round could
  // be refused.
  for (int round = 0; round < 200; ++round) {
    Client open;
    ASSERT_TRUE(open.opened()) << round << " " << std::hex << static_cast<unsigned>(open.open_status());
  }
}

TEST(Scenarios, ReceiveCancelParametersMemoryAndBuffers) {
  DriverProcess driver("# 3 0 D000 ;");
  driver.start();
  ASSERT_TRUE(driver.serving());
  Client open;
  ASSERT_EQ(open.wait_until_ready(), Status::done);
  Bytes data;
  // 239 is one byte less than the size that the other receives use and that the driver accepts.
  EXPECT_EQ(open.receive(data, 0, 239), Status::receive_buffer_too_small);
  EXPECT_EQ(open.receive(data, 0), Status::nothing_to_receive);

  // A thread of the same open that waits is woken by the cancel.
  auto blocked = std::async(std::launch::async, [&] {
    Bytes waited;
    return open.receive(waited, wait_for_ever);
  });
  // already_waiting shows that the other thread has reached its wait. A cancel sent before that
  // would find nobody to wake, and the thread would then wait for good.
  ASSERT_TRUE(eventually([&] { return open.receive(data, 0) == Status::already_waiting; }));
  EXPECT_EQ(open.call(Function::cancel), Status::done);
  EXPECT_EQ(blocked.get(), Status::interrupted);

  // The count of 80 gets the whole set refused, and the parameters come back as they were sent.
  Bytes refused = words({0, 80, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
  const Bytes before = refused;
  Bytes none;
  EXPECT_EQ(open.call(Function::set_parameters, refused, none), Status::count_out_of_range);
  EXPECT_EQ(refused, before);

  // 3,000 bytes across the end of page 6.
  const std::uint32_t linear = 7 * 8192 - 1500;
  Bytes written(3000);
  // 13 is odd, so the pattern runs through all 256 byte values before it repeats, and bytes
  // shifted by a few places would show.
  for (std::size_t i = 0; i < written.size(); ++i) written[i] = std::byte(i * 13 + 1);
  Bytes where =
      words({0, 3000, static_cast<std::uint16_t>(linear % 16), static_cast<std::uint16_t>(linear / 16)});
  EXPECT_EQ(open.call(Function::write_memory, where, written), Status::done);
  Bytes read(3000);
  EXPECT_EQ(open.call(Function::read_memory, where, read), Status::done);
  EXPECT_EQ(read, written);

  // The adapter answers a loop-back request with an indication that names a buffer of its data.
  Child other([] {
    // This process has to open for itself, since an open belongs to the process that made it.
    Client open;
    ASSERT_TRUE(open.opened()) << std::hex << static_cast<unsigned>(open.open_status());
    // 16 bytes of header and 24 of data; the word at 14 gives the length of the data.
    Bytes echo(40);
    set_word_of(echo, 0, 0x0701);
    set_word_of(echo, 14, 24);
    for (std::size_t i = 16; i < 40; ++i) echo[i] = std::byte(i);
    ASSERT_EQ(open.send(echo), Status::done);
    Bytes confirmation, indication;
    // The confirmation of the request comes first and the indication after it.
    ASSERT_EQ(open.receive(confirmation), Status::done);
    ASSERT_EQ(open.receive(indication), Status::done);
    ASSERT_EQ(word_of(indication, 0), 0x0702);
    const std::uint16_t length = word_of(indication, 10), offset = word_of(indication, 12);
    Bytes release = words({0, length, offset, 0, offset, word_of(indication, 14)});
    Bytes echoed(length);
    EXPECT_EQ(open.call(Function::read_and_release, release, echoed), Status::done);
    EXPECT_TRUE(std::equal(echoed.begin(), echoed.end(), echo.begin() + 16));
    // The first call gave the buffer back, so the same packet no longer names one.
    EXPECT_EQ(open.call(Function::read_and_release, release, echoed), Status::not_a_buffer);
  });
  EXPECT_TRUE(other.passed());
}

TEST(Scenarios, TheDriverSaysWhatIsWrongWithItsFile) {
  {
    // The one section is refused, which leaves no adapter to serve, and the driver ends with 1.
    DriverProcess driver("# 3 0 D100 ;");
    driver.start();
    EXPECT_EQ(driver.exit_code(), 1);
    EXPECT_EQ(driver.output(), "\aMAP0004: Physical Adapter 3 :  Invalid Window Segment\n");
  }
  {
    // A wrong pool entry costs the adapter its settings and not its place: the driver serves, with
    // the same values as for a file that sets none.
    DriverProcess driver("# 3 0 D000 d1 80 256 ;");
    driver.start();
    ASSERT_TRUE(driver.serving());
    EXPECT_EQ(driver.output(),
              "\aMAP0006: Logical Adapter 0 :  Invalid Buffer Count\n"
              "\aMAP0009: Logical Adapter 0 :  Default configuration parameters used\n");
    Client open;
    ASSERT_EQ(open.wait_until_ready(0), Status::done);
    Bytes parameters(22), none;
    EXPECT_EQ(open.call(Function::query_parameters, parameters, none), Status::done);
    EXPECT_EQ(parameters, words({0, 24, 256, 20, 1008, 24, 256, 4, 1008, 20, 1008}));
  }
  {
    DriverProcess driver("");
    driver.start("/nonexistent/MAPDEVDR.PRM");
    EXPECT_EQ(driver.exit_code(), 1);
    EXPECT_EQ(driver.output(), "\aMAP0001: Parameter file not found\n");
  }
}

// Another user could put a socket of theirs in the driver's place.
TEST(Scenarios, TheDriverServesOnlyFromADirectoryOfItsUsersAlone) {
  DriverProcess driver("# 3 0 D000 ;");
  // Undoes the restriction that the constructor put on the directory. The driver has to notice
  // this before it makes its socket, so that none is left there.
  std::filesystem::permissions(driver.run_directory(), std::filesystem::perms::all);
  driver.start();
  EXPECT_EQ(driver.exit_code(), 1);
  EXPECT_FALSE(std::filesystem::exists(driver.run_directory() / "MAPDRVR"));
}

TEST(Scenarios, TheDriverStaysWhileItIsOpenAndEndsWhenItIsNot) {
  DriverProcess driver("# 3 0 D000 ;");
  driver.start();
  ASSERT_TRUE(driver.serving());
  std::optional<Client> open(std::in_place);
  ASSERT_TRUE(open->opened());
  EXPECT_EQ(open->call(Function::query_adapters, Bytes(16)), Status::done);
  // A process that holds no open is refused, even on the connection that it inherited.
  Child inherited([&] {
    Bytes version(4);
    // The driver goes by the process that wrote the request and not by the connection it came on,
    // so the version stays at zeros.
    EXPECT_EQ(
        static_cast<Status>(MapDriverIOCtl(open->handle(), category, 0x64, version.data(), 4, nullptr, 0)),
        Status::general_failure);
    EXPECT_EQ(as_text(version), std::string_view("\0\0\0\0", 4));
  });
  EXPECT_TRUE(inherited.passed());
  // Asked to end, it stays while the device is open.
  driver.terminate();
  EXPECT_EQ(open->call(Function::query_version, Bytes(4)), Status::done);
  open.reset();
  // A refused attempt to end is not remembered, so the signal is sent again until the driver has
  // gone.
  ASSERT_TRUE(eventually([&] {
    driver.terminate();
    return driver.has_ended();
  }));
  EXPECT_EQ(driver.exit_code(), 0);
}

}  // namespace
}  // namespace qel::map
