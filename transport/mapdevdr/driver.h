// MAPDEVDR: the driver of the MAP adapters. Requests come to its strategy routine from the threads of its
// client processes; the adapters report through interrupts, which the bus delivers on a thread of its own.
// One lock stands for interrupts being off: every change of the driver's tables happens under it, and a
// blocked request gives it up while it waits.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "transport/mapdevdr/allocation.h"
#include "transport/mapdevdr/bus.h"
#include "transport/mapdevdr/client/map_driver.h"
#include "transport/mapdevdr/parameters.h"

namespace qel::map {

inline constexpr std::size_t open_slots = 16;

// A request as the strategy routine gets it. The packet and buffer are the caller's, of its lengths: the
// function reads them and writes its results into them.
struct Request {
  Command command = Command::ioctl;
  pid_t process = 0;
  std::uint8_t category = 0;
  std::uint8_t function = 0;
  std::vector<std::byte> parameters;
  std::vector<std::byte> data;
  bool data_readable = false;                   // the caller's buffer came with it
  std::optional<std::vector<std::byte>> block;  // what a send's reference names
  bool block_unreadable = false;
};

// A buffer queue in adapter memory, chained through the buffers' headers.
struct BufferQueue {
  BufferAddress first, last;
  std::uint16_t count = 0;
};

// A request that waits: woken by an event, or interrupted by its client's end.
struct Wait {
  pid_t process = 0;
  bool woken = false;
  bool interrupted = false;
  std::condition_variable changed;
};

// A buffer that the driver carved from adapter memory, and where it is now as far as the driver knows.
struct CarvedBuffer {
  BufferAddress address;
  std::uint16_t pool_id = 0;
  std::uint16_t size = 0;
  bool pooled = false;  // in its driver pool
  bool queued = false;  // on a receive queue
};

enum class AdapterState : std::uint8_t { reset = 0, ready = 1, claimed = 2 };

struct DriverPool {
  std::uint16_t id = 0;
  std::uint16_t count = 0;
  std::uint16_t size = 0;
  BufferQueue queue;
};

// The driver's own pools in an adapter record: d1 carries requests, d2 the blocks that they reference.
inline constexpr std::size_t d1_pool = 0, d2_pool = 1;

struct AdapterRecord {
  AdapterState state = AdapterState::reset;
  std::uint8_t level_index = 0;
  pid_t owner = 0;
  std::uint16_t table_index = 0;
  std::uint16_t card = 0;
  std::uint16_t interrupt_level = 0;
  std::uint32_t window_address = 0;
  std::vector<Wait*> ready_waiters;
  Allocation allocation{control_page, sizeof(ControlArea)};
  std::uint16_t io_base = 0;
  std::uint16_t status_port = 0;
  std::uint16_t page_port = 0;
  std::array<DriverPool, 2> pools;
  std::array<BufferQueue, open_slots> receive_queues;
  ParameterSet active = default_parameters();
  ParameterSet pending = default_parameters();
  std::array<BufferAddress, 3> rings;  // where the ring descriptors lie
  std::vector<CarvedBuffer> carved;    // in the order of their addresses
  std::uint32_t generation = 0;        // counts the builds of its memory
  Window* window = nullptr;
};

struct OpenSlot {
  bool in_use = false;
  bool cancelled = false;
  pid_t process = 0;
  Wait* wait = nullptr;  // the receive that waits
  std::uint16_t wait_adapter = every_adapter;
  std::uint16_t queue_index = 0;
};

// How the operator is told: the driver's message with its insert, the beep and the hold are the console's.
using ShowMessage = std::function<void(std::uint16_t message, std::uint16_t insert)>;

class Driver {
 public:
  explicit Driver(Bus& bus);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // INIT with the parameter file's bytes, or none when it cannot be read. False: the driver does not stay.
  bool initialise(const std::optional<std::string>& parameter_file, const ShowMessage& show);

  Status strategy(Request& request);

  // What a client's end does to its waits: they end as interrupted; then its open is closed.
  void end_of_client(pid_t process);

  // For tests of the adapter side.
  std::size_t open_count() const;
  struct PoolCounts {
    std::array<std::uint16_t, 2> driver_pools{};  // buffers in d1 and d2
    std::uint16_t carved = 0;
  };
  std::optional<PoolCounts> pool_counts(std::uint16_t adapter) const;
  bool is_ready(std::uint16_t adapter) const;
  std::vector<CarvedBuffer> carved_buffers(std::uint16_t adapter) const;
  std::size_t waiting() const;  // requests blocked now
  bool rearm_mode() const { return rearm_mode_; }

 private:
  using Lock = std::unique_lock<std::mutex>;
  using Clock = std::chrono::steady_clock;
  enum class Outcome { woken, timed_out, interrupted };

  // Requests.
  Status open(pid_t process);
  Status close(pid_t process);
  Status deinstall();
  Status ioctl(Lock& lock, Request& request);
  OpenSlot* slot_of(pid_t process);
  AdapterRecord* adapter_at(std::uint16_t index);

  Status send(Lock& lock, Request& request, std::size_t slot);
  Status reset(Lock& lock, Request& request, bool sole_user, std::size_t slot);
  Status set_parameters(Request& request);
  Status cancel(std::size_t slot);
  Status claim(Request& request, pid_t process);
  Status copy_memory(Request& request, pid_t process, bool write);
  Status receive(Lock& lock, Request& request, std::size_t slot);
  Status read_and_release(Request& request);
  Status wait_until_ready(Lock& lock, std::uint16_t adapter, std::uint32_t timeout, std::size_t slot);
  Status query_parameters(Request& request);
  Status read_text(Lock& lock, Request& request, std::size_t slot);

  Outcome block(Lock& lock, Wait& wait, std::optional<Clock::time_point> deadline);
  void wake(Wait& wait);
  bool slot_still_serves(std::size_t slot, pid_t process) const;

  // The adapter side.
  void reset_adapter(AdapterRecord& adapter);
  void build_memory(AdapterRecord& adapter);
  Window& window_of(AdapterRecord& adapter);
  std::optional<BufferAddress> take_buffer(AdapterRecord& adapter, std::size_t pool);
  void give_back(AdapterRecord& adapter, BufferAddress buffer);
  void append(AdapterRecord& adapter, BufferQueue& queue, BufferAddress buffer);
  std::optional<BufferAddress> take_first(AdapterRecord& adapter, BufferQueue& queue);
  void release_queue(AdapterRecord& adapter, BufferQueue& queue);
  CarvedBuffer* carved(AdapterRecord& adapter, BufferAddress buffer);
  bool in_ring(AdapterRecord& adapter, const CarvedBuffer& buffer);
  bool is_out(AdapterRecord& adapter, const CarvedBuffer& buffer);
  std::optional<CarvedBuffer*> referenced_buffer(AdapterRecord& adapter, AdapterAddress reference);
  void release_references(AdapterRecord& adapter, const CarvedBuffer& buffer);
  bool interrupt(std::uint16_t level);
  void message_posted(AdapterRecord& adapter);

  Bus& bus_;
  mutable std::mutex interrupts_off_;
  std::array<OpenSlot, open_slots> slots_;
  std::size_t open_count_ = 0;
  bool rearm_mode_ = false;
  std::array<std::optional<AdapterRecord>, most_adapters> adapters_;
  std::array<bool, interrupt_levels.size()> hooked_{};
  std::vector<Wait*> waits_;       // every request that waits
  std::vector<Wait*> text_waits_;  // those that wait for an adapter's text
};

}  // namespace qel::map
