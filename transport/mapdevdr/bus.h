// The machine's side of the adapters as the driver reaches it: I/O ports, the shared-memory window of each
// adapter and the interrupt levels. No adapter exists here, so each card is a simulated one: the memory
// behind its window and its page port, its registers, and a processor of its own that answers a reset,
// takes requests from the send mailbox and posts confirmations, indications and texts.
//
// What the simulated processor does with a request (the adapter's software decides, not the driver):
//   - every request is confirmed: posted back through the receive mailbox in its own buffer, with its tag
//     and references as they came;
//   - after confirming `echo_code`, it posts an indication `echoed_code` in a buffer of ring t1 whose request
//     area names, at +12 (length at +10), a buffer of ring t3 (else t2) holding the `echo_code` request's
//     bytes from +16, as many as its word at +14 says;
//   - after confirming `text_code`, it posts the zero-terminated text from the request's +2 at the control
//     area's +14, sets the text flag and raises status 3.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "transport/mapdevdr/adapter_memory.h"

namespace qel::map {

inline constexpr std::uint16_t echo_code = 0x0701;
inline constexpr std::uint16_t echoed_code = 0x0702;
inline constexpr std::uint16_t text_code = 0x0770;

// The levels by the index that an adapter reports in its register 8, with their re-arm ports.
struct InterruptLevel {
  std::uint16_t level;
  std::uint16_t rearm_port;
};
inline constexpr std::array<InterruptLevel, 8> interrupt_levels{
    {{3, 0x2F3}, {4, 0x2F4}, {7, 0x2F7}, {2, 0x2F2}, {10, 0x6F2}, {11, 0x6F3}, {12, 0x6F4}, {15, 0x6F7}}};

namespace port {
inline constexpr std::uint16_t first_base = 0x2A0, card_step = 0x400;
inline constexpr std::uint16_t window_low = 0, window_high = 1, register_index = 2, register_data = 3,
                               interrupt_status = 4, page = 5, control = 6, count = 7;
}  // namespace port
namespace control_bit {
inline constexpr std::uint8_t reset = 0x01, interrupt_enable = 0x10;
}
namespace interrupt_status {
inline constexpr std::uint8_t none = 0xFF, ready = 1, message_posted = 2, text_posted = 3;
}
namespace adapter_register {
inline constexpr std::uint8_t level = 8, mode = 15;
}

inline constexpr std::uint16_t io_base(std::uint16_t card) {
  return static_cast<std::uint16_t>(port::first_base + port::card_step * card);
}

class SimulatedAdapter;

// One adapter's memory as the window shows it: the page that its page port selects. Each access is whole
// against the adapter's processor; a Hold makes a sequence of them so.
class Window {
 public:
  explicit Window(SimulatedAdapter& adapter) : adapter_(&adapter) {}

  // Offsets and lengths lie within the window; what lies beyond it is neither read nor written.
  void read(std::uint16_t offset, ByteSpan into) const;
  void write(std::uint16_t offset, ByteView from);
  std::uint16_t word(std::uint16_t offset) const;
  void set_word(std::uint16_t offset, std::uint16_t value);
  template <class Record>
  Record load(std::uint16_t offset) const {
    Record record;
    read(offset, {reinterpret_cast<std::byte*>(&record), sizeof record});
    return record;
  }
  template <class Record>
  void store(std::uint16_t offset, const Record& record) {
    write(offset, {reinterpret_cast<const std::byte*>(&record), sizeof record});
  }
  void select(std::uint16_t page);
  std::uint16_t selected() const;

  std::unique_lock<std::recursive_mutex> hold() const;
  // Returns once the adapter has cleared a word of its control page, or has been reset.
  void wait_until_clear(std::uint16_t offset) const;

 private:
  SimulatedAdapter* adapter_;
};

class Bus;

class SimulatedAdapter {
 public:
  SimulatedAdapter(Bus& bus, std::uint16_t card, std::uint8_t level_index);
  ~SimulatedAdapter();

  std::uint16_t card() const { return card_; }
  std::uint16_t level() const { return interrupt_levels[level_index_].level; }
  std::uint32_t window_address() const;
  bool status_pending() const;

  std::uint8_t in(std::uint16_t offset);
  void out(std::uint16_t offset, std::uint8_t value);
  Window& window() { return window_; }

  // What a faulty adapter may do: post any buffer, or a text, as its software would.
  void post(BufferAddress buffer);
  void post_text(std::string_view text);
  // While held, a reset adapter goes on starting and does not report that it is ready; a test holds it so
  // to see the time between a reset and the adapter's ready.
  void hold_start(bool held);

 private:
  friend class Window;
  enum class Phase { off, starting, running };

  std::byte* at(std::uint16_t page, std::uint16_t offset) {
    return memory_.data() + static_cast<std::size_t>(page % adapter_pages) * window_size + offset;
  }
  std::uint16_t word_at(std::uint16_t page, std::uint16_t offset);
  void set_word_at(std::uint16_t page, std::uint16_t offset, std::uint16_t value);
  void written(std::uint16_t page, std::uint16_t offset);

  void run();
  void take_request();
  bool post_next();
  void raise(std::uint8_t status);
  std::optional<BufferAddress> take_from_ring(int ring);
  void queue_indication(BufferAddress request);
  void post_text_of(BufferAddress request);

  Bus& bus_;
  const std::uint16_t card_;
  const std::uint8_t level_index_;
  mutable std::recursive_mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<std::byte> memory_;
  std::uint8_t register_index_ = 0, window_low_ = 0, window_high_ = 0, page_ = 0, control_ = 0;
  std::uint8_t status_ = interrupt_status::none;
  Phase phase_ = Phase::off;
  std::deque<BufferAddress> to_post_;
  bool text_to_raise_ = false;
  bool reset_seen_ = false;
  std::chrono::steady_clock::time_point ready_at_;
  bool start_held_ = false;
  bool stopping_ = false;
  Window window_{*this};
  std::thread processor_;
};

// The adapters at their cards, and the interrupt levels with their handlers, which run on a thread of
// their own as interrupts do.
class Bus {
 public:
  struct Card {
    std::uint16_t card;
    std::uint8_t level_index = 4;  // level 10
  };
  explicit Bus(std::span<const Card> cards);
  ~Bus();

  std::uint8_t in(std::uint16_t port);
  void out(std::uint16_t port, std::uint8_t value);

  // The window that shows at a physical address, or none. It stays valid while the bus lasts.
  Window* map_window(std::uint32_t physical_address);

  // A handler returns true when it claimed the interrupt. An unshared level takes only one handler.
  using Handler = std::function<bool()>;
  bool set_interrupt_handler(std::uint16_t level, Handler handler, bool shared);
  // Returns once no handler of the level runs; the caller holds no lock that a handler takes.
  void remove_interrupt_handler(std::uint16_t level);
  void end_of_interrupt(std::uint16_t level);
  std::size_t rearm_writes(std::uint16_t port) const;
  SimulatedAdapter* adapter(std::uint16_t card);

  // For the adapters: an interrupt on their level.
  void raise(std::uint16_t level);

 private:
  struct Hooked {
    std::vector<Handler> handlers;
    bool shared = true;
  };
  void deliver();

  std::vector<std::unique_ptr<SimulatedAdapter>> adapters_;
  mutable std::mutex mutex_;
  std::condition_variable raised_;
  std::deque<std::uint16_t> pending_;
  std::map<std::uint16_t, Hooked> hooked_;
  std::map<std::uint16_t, std::size_t> rearm_writes_;
  std::uint16_t delivering_ = 0;  // the level whose handlers run now
  std::condition_variable delivered_;
  bool stopping_ = false;
  std::thread interrupts_;
};

}  // namespace qel::map
