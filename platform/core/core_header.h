// The start of core memory, which is the platform's own, and the mapping of it. Internal.
#pragma once

#include <sys/un.h>

#include <atomic>

#include "platform/core/node.h"

namespace qel::platform {

// Changes with every change to a layout in core memory, so that programs of two builds never meet there.
inline constexpr std::uint32_t core_format = 0x51454C03;

inline constexpr std::size_t most_processes = 1024;
inline constexpr ProcessNumber last_process_number = (1U << 29) - 1;

// A process lies in the slot that its number gives.
// A line of its own for each: a process changes `spinning` at every spin of its threads, which would cost the
// neighbours on a shared line a transfer of it between processors each time.
struct alignas(64) ProcessSlot {
  std::atomic<ProcessNumber> number;
  std::atomic<pid_t> id;
  // Of its threads, those that spin in a wait now; the host takes them off the node's count at its death.
  std::atomic<std::int32_t> spinning;
};

// The futex words on which all sleepers of semaphores lie, found by hashing the semaphore's address.
struct WaitTable {
  struct alignas(64) Slot {
    std::atomic<std::uint32_t> generation;
    // Those that sleep on the word in the kernel, so that a wake-up without any skips the system call. One
    // that was killed asleep stays counted, which costs only needless wake-ups.
    std::atomic<std::uint32_t> sleepers;
  };
  static constexpr unsigned slot_bits = 9;
  Slot slots[1U << slot_bits];
};

struct alignas(4096) CoreHeader {
  std::uint32_t format;
  ProcessSlot processes[most_processes];
  WaitTable waits;
  // Waiters of the whole node that spin now, against the processors that the machine has. Its line holds
  // nothing else, and every wait reads the setting after it.
  alignas(64) std::atomic<std::int32_t> spinning;
  alignas(64) std::uint32_t spin_nanoseconds;  // how long a waiter may spin before it sleeps; 0: never
  std::uint32_t settings_length;
  char settings[32 * 1024];  // section, key and value in turn, each zero-ended
};

inline CoreHeader* core_header() { return reinterpret_cast<CoreHeader*>(far_space::core_base); }

bool map_core(int memory, ProcessNumber own_number) noexcept;
void unmap_core() noexcept;

// Makes every sleeper in core memory look again at what it waits for.
void wake_all_sleepers() noexcept;

// Where the host listens. A process that connects is sent its number and core memory; each byte that it
// sends rings the host's doorbell, and the end of the connection is the end of either party.
sockaddr_un host_address(const std::string& node_directory);
bool send_admission(int connection, ProcessNumber number, int memory) noexcept;

// Where ring_doorbell() writes in the host's own process.
void set_host_doorbell(int descriptor) noexcept;

}  // namespace qel::platform
