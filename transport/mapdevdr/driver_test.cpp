#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "transport/mapdevdr/driver_rig.h"

namespace qel::map::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr pid_t first = 1001, second = 1002;
constexpr std::string_view one_adapter = "# 3 0 D000 ;";

// A rig with its one adapter ready and `first` holding an open.
class Ready : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.installed());
    ASSERT_TRUE(rig.ready());
    ASSERT_EQ(rig.open(first), Status::done);
  }

  Driver::PoolCounts counts() { return *rig.driver().pool_counts(0); }

  Status send(pid_t process, Bytes request, bool wait = true) {
    Bytes packet = words({0, static_cast<std::uint16_t>(request.size()), wait});
    return rig.ioctl(process, Function::send, packet, request);
  }

  // The next message for the process's open: its status, the packet and the 240 bytes.
  struct Received {
    Status status;
    Bytes packet;
    Bytes data;
  };
  Received receive(pid_t process, std::uint32_t timeout = 60'000, std::uint16_t adapter = 0,
                   std::uint16_t size = 240) {
    Received received{Status::done, words({adapter, size, low(timeout), high(timeout), 0}), Bytes(size)};
    received.status = rig.ioctl(process, Function::receive, received.packet, received.data);
    return received;
  }

  Rig rig{one_adapter};
  const Driver::PoolCounts full{{24, 20}, 0};
};

TEST(Opens, OneForEachProcessAndSixteenInAll) {
  Rig rig(one_adapter);
  EXPECT_EQ(rig.open(first), Status::done);
  EXPECT_EQ(rig.open(first), Status::general_failure);
  for (pid_t process = second; process < second + 15; ++process) EXPECT_EQ(rig.open(process), Status::done);
  EXPECT_EQ(rig.open(second + 15), Status::no_free_slot);
  EXPECT_EQ(rig.command(Command::deinstall, 0), Status::not_served);
  EXPECT_EQ(rig.ioctl(second + 15, Function::query_version, Bytes(4)), Status::general_failure);
  for (pid_t process = first; process < second + 15; ++process) EXPECT_EQ(rig.close(process), Status::done);
  EXPECT_EQ(rig.command(Command::deinstall, 0), Status::done);
}

TEST(Opens, CommandsAndFunctionsNotServed) {
  Rig rig(one_adapter);
  ASSERT_EQ(rig.open(first), Status::done);
  EXPECT_EQ(rig.command(static_cast<Command>(5), first), Status::not_served);
  EXPECT_EQ(rig.command(static_cast<Command>(21), first), Status::not_served);
  Request request;
  request.process = first;
  request.category = 0xF2;
  request.function = static_cast<std::uint8_t>(Function::query_version);
  request.parameters = Bytes(4);
  EXPECT_EQ(rig.driver().strategy(request), Status::not_served);
  EXPECT_EQ(rig.ioctl(first, static_cast<Function>(0x45), Bytes(16)), Status::not_served);
  EXPECT_EQ(rig.ioctl(first, static_cast<Function>(0x70), Bytes(16)), Status::not_served);
  EXPECT_EQ(rig.ioctl(first, Function::query_parameters, Bytes(21)), Status::not_accessible);
  EXPECT_EQ(rig.ioctl(first, Function::claim, words({16})), Status::no_such_adapter);
  EXPECT_EQ(rig.ioctl(first, Function::claim, words({1})), Status::no_such_adapter);
}

TEST_F(Ready, QueriesTellVersionAdaptersAndParameters) {
  Bytes version(4), adapters(16), none;
  EXPECT_EQ(rig.ioctl(first, Function::query_version, version, none), Status::done);
  EXPECT_EQ(as_text(version), "0100");
  EXPECT_EQ(rig.ioctl(first, Function::query_adapters, adapters, none), Status::done);
  EXPECT_EQ(adapters[0], std::byte{1});
  EXPECT_EQ(adapters[1], std::byte{0});
  Bytes parameters = words({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(rig.ioctl(first, Function::query_parameters, parameters, none), Status::done);
  EXPECT_EQ(parameters, words({0, 24, 256, 20, 1008, 24, 256, 4, 1008, 20, 1008}));
  EXPECT_EQ(counts().driver_pools, full.driver_pools);
}

// More rounds than pool d2 has buffers, for two opens: each gets its own, and every buffer comes back.
TEST_F(Ready, AConfirmationComesBackToItsOpenWithItsBlockBackInItsPool) {
  ASSERT_EQ(rig.open(second), Status::done);
  rig.block = Bytes(100, std::byte{0x5A});
  for (std::uint16_t round = 0; round < 100; ++round) {
    for (const pid_t process : {first, second}) {
      Bytes request = request_of(0x0203, 16);
      set_word_of(request, 2, static_cast<std::uint16_t>(process));
      set_word_of(request, 4, round);
      set_word_of(request, 10, 100);  // the referenced block's length
      ASSERT_EQ(send(process, request), Status::done);
    }
    for (const pid_t process : {first, second}) {
      const Received confirmation = receive(process);
      ASSERT_EQ(confirmation.status, Status::done);
      EXPECT_EQ(word_of(confirmation.packet, 8), 1);  // from a pool of the driver's
      EXPECT_EQ(word_of(confirmation.data, 0), 0x0203);
      EXPECT_EQ(word_of(confirmation.data, 2), process);
      EXPECT_EQ(word_of(confirmation.data, 4), round);
      // The reference was cleared when its block went back.
      EXPECT_EQ(double_word_of(confirmation.data, 12), 0u);
    }
  }
  EXPECT_EQ(receive(first, 0).status, Status::nothing_to_receive);
  EXPECT_EQ(counts().driver_pools, full.driver_pools);
}

TEST_F(Ready, ATagCodeGetsTheSendersSlot) {
  ASSERT_EQ(rig.open(second), Status::done);
  ASSERT_EQ(send(second, request_of(0x0031, 12)), Status::done);
  const Received confirmation = receive(second);
  ASSERT_EQ(confirmation.status, Status::done);
  EXPECT_EQ(word_of(confirmation.data, 10), 1);
}

TEST_F(Ready, ASendThatCannotGoLeavesThePoolsFull) {
  struct Case {
    const char* what;
    std::uint16_t code;
    std::size_t length;
    std::optional<std::size_t> block;
    Status status;
  };
  const Case cases[] = {
      {"one byte over", 0x0200, 241, {}, Status::request_too_long},
      {"a class not served", 0x0300, 20, {}, Status::class_not_served},
      {"no class byte", 0x0000, 1, {}, Status::request_too_long},
      {"a reference beyond its end", 0x0203, 12, {}, Status::request_too_long},
      {"a tag word beyond its end", 0x0031, 11, {}, Status::request_too_long},
      {"a block larger than a d2 buffer", 0x0203, 16, 1010, Status::block_too_large},
      {"a block that cannot be read", 0x0203, 16, {}, Status::not_accessible},
  };
  for (const Case& test : cases) {
    Bytes request = request_of(test.code, test.length);
    if (test.length >= 2) request[1] = std::byte(test.code >> 8);
    if (test.block) set_word_of(request, 10, static_cast<std::uint16_t>(*test.block));
    rig.block = test.block ? std::optional(Bytes(*test.block)) : std::nullopt;
    EXPECT_EQ(send(first, request), test.status) << test.what;
    EXPECT_EQ(counts().driver_pools, full.driver_pools) << test.what;
  }
  rig.block.reset();
  EXPECT_EQ(send(first, request_of(0x0200, 240)), Status::done);
}

TEST_F(Ready, ReceiveRefusesASmallBufferAndDoesNotWaitForNothing) {
  EXPECT_EQ(receive(first, 0, 0, 239).status, Status::receive_buffer_too_small);
  EXPECT_EQ(receive(first, 0).status, Status::nothing_to_receive);
  EXPECT_EQ(receive(first, 10).status, Status::timed_out);
}

TEST_F(Ready, CancelWakesTheOpensReceiveAndEndsItsWaits) {
  std::promise<Received> blocked;
  std::thread waiter([&] { blocked.set_value(receive(first, wait_for_ever)); });
  ASSERT_TRUE(qel::test::eventually([&] { return receive(first, 0).status == Status::already_waiting; }));
  EXPECT_EQ(rig.ioctl(first, Function::cancel), Status::done);
  EXPECT_EQ(blocked.get_future().get().status, Status::interrupted);
  waiter.join();
  EXPECT_EQ(receive(first, 0).status, Status::interrupted);
  EXPECT_EQ(rig.ioctl(first, Function::wait_until_ready, words({0, 100, 0})), Status::done);
}

TEST_F(Ready, AClientsEndInterruptsItsBlockedRequest) {
  std::promise<Received> blocked;
  std::thread waiter([&] { blocked.set_value(receive(first, wait_for_ever, every_adapter)); });
  ASSERT_TRUE(qel::test::eventually([&] { return receive(first, 0).status == Status::already_waiting; }));
  rig.driver().end_of_client(first);
  EXPECT_EQ(blocked.get_future().get().status, Status::interrupted);
  waiter.join();
  EXPECT_EQ(rig.driver().open_count(), 0u);
}

TEST_F(Ready, SetParametersChecksAndTakesEffectAtTheReset) {
  Bytes refused = words({0, 80, 256, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
  const Bytes before = refused;
  Bytes none;
  EXPECT_EQ(rig.ioctl(first, Function::set_parameters, refused, none), Status::count_out_of_range);
  EXPECT_EQ(refused, before);
  Bytes taken = words({0, 10, 301, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 5});
  EXPECT_EQ(rig.ioctl(first, Function::set_parameters, taken, none), Status::done);
  EXPECT_EQ(taken, words({0, 10, 302, 20, 1008, 24, 256, 4, 1008, 0, 6}));
  EXPECT_EQ(rig.ioctl(first, Function::reset, words({0, low(60'000), high(60'000)})), Status::done);
  Bytes active = words({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(rig.ioctl(first, Function::query_parameters, active, none), Status::done);
  EXPECT_EQ(active, taken);
  EXPECT_EQ(counts().driver_pools, (std::array<std::uint16_t, 2>{10, 20}));
}

TEST_F(Ready, ResetBySoleUserOnlyAndWaitUntilReady) {
  ASSERT_EQ(rig.open(second), Status::done);
  EXPECT_EQ(rig.ioctl(first, Function::reset_sole_user, words({0, 0, 0})), Status::reset_refused);
  EXPECT_EQ(rig.ioctl(first, Function::reset, words({every_adapter, 0, 0})), Status::done);
  EXPECT_EQ(rig.ioctl(second, Function::wait_until_ready, words({every_adapter, low(60'000), high(60'000)})),
            Status::done);
  EXPECT_EQ(rig.close(second), Status::done);
  // The adapter is held starting, so that it cannot be ready again before it is asked.
  rig.bus().adapter(3)->hold_start(true);
  EXPECT_EQ(rig.ioctl(first, Function::reset_sole_user, words({0, 0, 0})), Status::done);
  EXPECT_EQ(rig.ioctl(first, Function::wait_until_ready, words({0, 0, 0})), Status::adapter_not_ready);
  auto waiting = std::async(std::launch::async, [&] {
    return rig.ioctl(first, Function::wait_until_ready, words({0, low(60'000), high(60'000)}));
  });
  EXPECT_TRUE(qel::test::eventually([&] { return rig.driver().waiting() == 1; }));
  rig.bus().adapter(3)->hold_start(false);
  EXPECT_EQ(waiting.get(), Status::done);
}

TEST_F(Ready, AdapterMemoryReadsBackAcrossAPage) {
  // 3,000 bytes from 1,000 bytes below the end of page 2.
  const std::uint32_t linear = 3 * window_size - 1000;
  Bytes written(3000);
  for (std::size_t i = 0; i < written.size(); ++i) written[i] = std::byte(i * 7);
  Bytes packet =
      words({0, 3000, static_cast<std::uint16_t>(linear % 16), static_cast<std::uint16_t>(linear / 16)});
  EXPECT_EQ(rig.ioctl(first, Function::write_memory, packet, written), Status::done);
  Bytes read(3000);
  EXPECT_EQ(rig.ioctl(first, Function::read_memory, packet, read), Status::done);
  EXPECT_EQ(read, written);
  // A claimed adapter serves its owner alone.
  ASSERT_EQ(rig.open(second), Status::done);
  EXPECT_EQ(rig.ioctl(second, Function::claim, words({0})), Status::done);
  EXPECT_EQ(rig.ioctl(second, Function::claim, words({0})), Status::already_claimed);
  EXPECT_EQ(rig.ioctl(first, Function::read_memory, packet, read), Status::adapter_not_ready);
  EXPECT_EQ(rig.ioctl(second, Function::read_memory, packet, read), Status::done);
  EXPECT_EQ(receive(first, 0, every_adapter).status, Status::adapter_not_ready);
}

// An indication names a second ring buffer with data, which its reader gives back once.
TEST_F(Ready, AnIndicationsDataIsReadAndGivenBackOnce) {
  for (int round = 0; round < 60; ++round) {
    Bytes request = request_of(echo_code, 40);
    request[1] = std::byte{7};
    set_word_of(request, 14, 20);
    for (std::size_t i = 16; i < 36; ++i) request[i] = std::byte(round + i);
    ASSERT_EQ(send(first, request), Status::done);
    ASSERT_EQ(receive(first).status, Status::done);  // the confirmation
    const Received indication = receive(first);
    ASSERT_EQ(indication.status, Status::done);
    EXPECT_EQ(word_of(indication.packet, 8), 0);  // from the adapter's rings
    ASSERT_EQ(word_of(indication.data, 0), echoed_code);
    const std::uint16_t length = word_of(indication.data, 10), offset = word_of(indication.data, 12),
                        segment = word_of(indication.data, 14);
    ASSERT_EQ(length, 20);
    Bytes packet = words({0, length, offset, 0, offset, segment});
    Bytes data(length);
    ASSERT_EQ(rig.ioctl(first, Function::read_and_release, packet, data), Status::done);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), request.begin() + 16));
    EXPECT_EQ(rig.ioctl(first, Function::read_and_release, packet, data), Status::not_a_buffer) << round;
  }
  Bytes below = words({0, 0, 0, 0, 8, segment_of_page(control_page)});
  Bytes none;
  EXPECT_EQ(rig.ioctl(first, Function::read_and_release, below, none), Status::not_a_buffer);
}

// Posts that the driver did not give out are dropped; a good one for no open goes back.
TEST_F(Ready, TheAdapterPostsOnlyWhatIsOut) {
  SimulatedAdapter& adapter = *rig.bus().adapter(3);
  const std::vector<CarvedBuffer> carved = rig.driver().carved_buffers(0);
  const auto d1 = std::ranges::find(carved, 0x101, &CarvedBuffer::pool_id);
  ASSERT_NE(d1, carved.end());
  adapter.post({0, 0});
  adapter.post({control_page, 0xFFF0});
  adapter.post(d1->address);  // still in its pool
  // Out, but for a slot that nobody holds.
  ASSERT_EQ(rig.open(second), Status::done);
  ASSERT_EQ(send(second, request_of(0x0200, 20)), Status::done);
  ASSERT_EQ(rig.close(second), Status::done);
  ASSERT_TRUE(qel::test::eventually([&] { return counts().driver_pools == full.driver_pools; }));
  EXPECT_EQ(receive(first, 0).status, Status::nothing_to_receive);
  // What a confirmation brings is taken as before.
  ASSERT_EQ(send(first, request_of(0x0200, 20)), Status::done);
  EXPECT_EQ(receive(first).status, Status::done);
  EXPECT_EQ(counts().driver_pools, full.driver_pools);
}

TEST_F(Ready, ClosingGivesBackWhatWaitsWithoutItsClearedReferences) {
  ASSERT_EQ(rig.open(second), Status::done);
  Bytes request = request_of(0x0203, 16);
  set_word_of(request, 10, 30);
  rig.block = Bytes(30);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(send(second, request), Status::done);
  ASSERT_TRUE(qel::test::eventually([&] { return counts().driver_pools[1] == 20; }));
  EXPECT_EQ(rig.close(second), Status::done);
  EXPECT_EQ(counts().driver_pools, full.driver_pools);
  EXPECT_EQ(counts().carved, 24 + 20 + 24 + 4 + 20);
}

TEST_F(Ready, ReadingATextWaitsForOne) {
  Bytes packet = words({every_adapter, 0});
  Bytes text(128);
  // The flag is set when the control area is built, with no text.
  EXPECT_EQ(rig.ioctl(first, Function::read_text, packet, text), Status::done);
  EXPECT_EQ(text[0], std::byte{0});
  EXPECT_EQ(rig.ioctl(first, Function::read_text, packet, text), Status::no_adapter_text);

  const auto wait_for_text = [&](pid_t process) {
    return std::async(std::launch::async, [this, process] {
      Bytes waiting = words({every_adapter, 1});
      Bytes got(128);
      const Status status = rig.ioctl(process, Function::read_text, waiting, got);
      return std::pair(status, std::string(reinterpret_cast<const char*>(got.data())));
    });
  };
  auto posted = wait_for_text(first);
  rig.bus().adapter(3)->post_text(std::string(200, 'x'));
  EXPECT_EQ(posted.get(), std::pair(Status::done, std::string(127, 'x')));

  auto cancelled = wait_for_text(first);
  ASSERT_EQ(rig.open(second), Status::done);
  auto ended = wait_for_text(second);
  ASSERT_TRUE(qel::test::eventually([&] { return rig.driver().waiting() == 2; }));
  EXPECT_EQ(rig.ioctl(first, Function::cancel), Status::done);
  EXPECT_EQ(cancelled.get().first, Status::interrupted);
  rig.driver().end_of_client(second);
  EXPECT_EQ(ended.get().first, Status::interrupted);
}

// Another open's wait for readiness wakes at the cancel, finds the adapter not ready and waits on.
TEST_F(Ready, ACancelWakesEveryReadyWaiter) {
  ASSERT_EQ(rig.open(second), Status::done);
  ASSERT_EQ(rig.ioctl(first, Function::claim, words({0})), Status::done);
  auto waiting = std::async(std::launch::async, [&] {
    return rig.ioctl(second, Function::wait_until_ready, words({0, low(wait_for_ever), high(wait_for_ever)}));
  });
  auto cancelled = std::async(std::launch::async, [&] {
    return rig.ioctl(first, Function::wait_until_ready, words({0, low(wait_for_ever), high(wait_for_ever)}));
  });
  ASSERT_TRUE(qel::test::eventually([&] { return rig.driver().waiting() == 2; }));
  EXPECT_EQ(rig.ioctl(first, Function::cancel), Status::done);
  EXPECT_EQ(cancelled.get(), Status::interrupted);
  EXPECT_TRUE(qel::test::eventually([&] { return rig.driver().waiting() == 1; }));
  EXPECT_EQ(rig.ioctl(second, Function::reset, words({0, 0, 0})), Status::done);
  EXPECT_EQ(waiting.get(), Status::done);
}

// In re-arm mode an interrupt that no adapter raised is claimed with a write to the level's port.
TEST_F(Ready, AnInterruptOfNoAdapterIsClaimedAndReArmed) {
  const std::size_t before = rig.bus().rearm_writes(0x6F2);
  rig.bus().raise(10);
  EXPECT_TRUE(qel::test::eventually([&] { return rig.bus().rearm_writes(0x6F2) == before + 1; }));
}

TEST(Allocation, ABlockThatDoesNotFitItsPageStartsTheNext) {
  Allocation allocation{control_page, first_pool_offset};
  EXPECT_EQ(allocation.take(window_size - first_pool_offset),
            (BufferAddress{control_page, first_pool_offset}));
  EXPECT_EQ(allocation.take(100), (BufferAddress{control_page + 1, 0}));
  EXPECT_EQ(allocation.take(window_size - 99), (BufferAddress{control_page + 2, 0}));
  EXPECT_FALSE(allocation.take(window_size + 1));
  Allocation last{allocation_limit - 1, window_size - 10};
  EXPECT_FALSE(last.take(11));
}

TEST(Initialisation, AdaptersThatDoNotAnswerAreRemoved) {
  Rig rig("# 3 0 D000 ; # 5 0 D200 ;", {{3, 4}});
  EXPECT_TRUE(rig.installed());
  EXPECT_THAT(rig.shown(), ElementsAre(Shown{2, 5}));
  EXPECT_TRUE(rig.driver().rearm_mode());
  // Re-armed once when its level was hooked, and once for the interrupt of the adapter's ready.
  ASSERT_TRUE(rig.ready(0));
  EXPECT_EQ(rig.bus().rearm_writes(0x6F2), 2u);
  Rig none("# 5 0 D200 ;", {{3}});
  EXPECT_FALSE(none.installed());
}

TEST(Initialisation, TwoAdaptersOnALevelHookItOnceAndBothGetReady) {
  Rig rig("# 3 0 D000 ; # 4 0 D400 $", {{3, 4}, {4, 4}});
  ASSERT_TRUE(rig.installed());
  EXPECT_THAT(rig.shown(), IsEmpty());
  EXPECT_TRUE(rig.ready(0));
  EXPECT_TRUE(rig.ready(1));
}

TEST(Initialisation, AnUnreadableFileLeavesNoDriver) {
  Bus bus(std::vector<Bus::Card>{{3}});
  Driver driver(bus);
  std::vector<Shown> shown;
  EXPECT_FALSE(driver.initialise(std::nullopt, [&](std::uint16_t m, std::uint16_t i) {
    shown.push_back({m, i});
  }));
  EXPECT_THAT(shown, ElementsAre(Shown{1, 0}));
}

}  // namespace
}  // namespace qel::map::test
