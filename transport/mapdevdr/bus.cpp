/*
 * Runs each simulated adapter on a processor thread, in run(), and all interrupt handlers on one
 * delivery thread, in deliver(). The driver writes a request through a window, which wakes the
 * processor; the processor posts its answer in the receive mailbox, sets a status and raises its
 * level, and the delivery thread calls the handlers. Reading the status port clears the status and
 * lets the processor post again. An adapter's memory and registers are guarded by its recursive
 * mutex, the bus's queues and handlers by the bus mutex. Where both are held, the adapter's is
 * taken first.
 */
#include "transport/mapdevdr/bus.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qel::map {
namespace {

// How long a reset adapter takes to start its software.
constexpr auto start_time = std::chrono::milliseconds(5);

constexpr std::uint16_t receive_posted_at = offsetof(ControlArea, receive_posted);
constexpr std::uint16_t received_at = offsetof(ControlArea, received);
constexpr std::uint16_t send_posted_at = offsetof(ControlArea, send_posted);
constexpr std::uint16_t sent_at = offsetof(ControlArea, sent);
constexpr std::uint16_t text_posted_at = offsetof(ControlArea, text_posted);
constexpr std::uint16_t text_at = offsetof(ControlArea, text);
constexpr std::uint16_t rings_at = offsetof(ControlArea, rings);

}  // namespace

// The window.

void Window::read(std::uint16_t offset, ByteSpan into) const {
  const auto held = hold();
  // The offset is checked before the subtraction below, which would otherwise wrap to a huge
  // length. A span that crosses the window's end is cut short, and the rest of the caller's buffer
  // keeps what it had.
  if (offset >= window_size) return;
  const std::size_t length = std::min<std::size_t>(into.size(), window_size - offset);
  if (length == 0) return;
  std::memcpy(into.data(), adapter_->at(adapter_->page_, offset), length);
}

void Window::write(std::uint16_t offset, ByteView from) {
  const auto held = hold();
  if (offset >= window_size) return;
  const std::size_t length = std::min<std::size_t>(from.size(), window_size - offset);
  if (length == 0) return;
  std::memcpy(adapter_->at(adapter_->page_, offset), from.data(), length);
  // Tells the processor, which may be asleep in run(), that a mailbox word may have changed.
  // Clearing the receive flag matters as much as setting the send flag, since the next message
  // waits for it.
  adapter_->written(adapter_->page_, offset);
}

std::uint16_t Window::word(std::uint16_t offset) const { return load<U16>(offset); }
void Window::set_word(std::uint16_t offset, std::uint16_t value) { store(offset, U16(value)); }

// The page is state of the adapter, shared by all who use its window. A select and the accesses
// that rely on it need one hold() around them, or another thread may change the page in between.
void Window::select(std::uint16_t page) { adapter_->out(port::page, static_cast<std::uint8_t>(page)); }

std::uint16_t Window::selected() const { return adapter_->in(port::page); }

std::unique_lock<std::recursive_mutex> Window::hold() const { return std::unique_lock(adapter_->mutex_); }

// The word is read from the control page whatever page is selected. The caller must not already
// hold the window: the wait gives up one level of the recursive lock, so with a second level held
// the processor could never get in to clear the word.
void Window::wait_until_clear(std::uint16_t offset) const {
  auto held = hold();
  adapter_->changed_.wait(held, [&] {
    return adapter_->stopping_ || adapter_->phase_ == SimulatedAdapter::Phase::off ||
           adapter_->word_at(control_page, offset) == 0;
  });
}

// The adapter.

SimulatedAdapter::SimulatedAdapter(Bus& bus, std::uint16_t card, std::uint8_t level_index)
    : bus_(bus),
      card_(card),
      level_index_(level_index % interrupt_levels.size()),
      memory_(static_cast<std::size_t>(adapter_pages) * window_size) {
  // Started last, when the members that run() uses are ready.
  processor_ = std::thread([this] { run(); });
}

SimulatedAdapter::~SimulatedAdapter() {
  {
    // The flag is set under the lock so that the processor cannot test it, miss the notification
    // and then sleep for good. The join keeps the memory and the lock alive until run() has
    // returned.
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  processor_.join();
}

std::uint32_t SimulatedAdapter::window_address() const {
  const std::scoped_lock lock(mutex_);
  // The low register gives the address from bit 13 up, and the low four bits of the high register
  // give it from bit 20 up. With low 0x60 and high 0 the window shows at 0xC0000.
  return static_cast<std::uint32_t>(window_low_) << 13 | static_cast<std::uint32_t>(window_high_ & 0x0F)
                                                             << 20;
}

bool SimulatedAdapter::status_pending() const {
  const std::scoped_lock lock(mutex_);
  return status_ != interrupt_status::none && (control_ & control_bit::interrupt_enable) != 0;
}

std::uint8_t SimulatedAdapter::in(std::uint16_t offset) {
  const std::scoped_lock lock(mutex_);
  switch (offset) {
    case port::register_index:
      return register_index_;
    case port::register_data:
      if (register_index_ == adapter_register::level) return level_index_;
      if (register_index_ == adapter_register::mode) return 0;  // so the driver re-arms its levels
      return 0;
    case port::interrupt_status: {
      // A read takes the status, so a second read returns `none` until something new is raised.
      // The processor posts nothing while a status is unread, hence the wake-up.
      const std::uint8_t status = std::exchange(status_, interrupt_status::none);
      changed_.notify_all();
      return status;
    }
    case port::page:
      return page_;
    case port::control:
      return control_;
    default:
      return 0xFF;
  }
}

void SimulatedAdapter::out(std::uint16_t offset, std::uint8_t value) {
  const std::scoped_lock lock(mutex_);
  switch (offset) {
    case port::window_low:
      window_low_ = value;
      break;
    case port::window_high:
      window_high_ = value;
      break;
    case port::register_index:
      register_index_ = value;
      break;
    case port::page:
      page_ = value;
      break;
    case port::control:
      control_ = value;
      // A start takes two writes: one with the reset bit set, then one with it clear. A write with
      // the bit clear and no reset before it changes only the control value, so interrupts can be
      // switched on or off while the software runs.
      if (value & control_bit::reset) {
        // Held in reset: the software stops and forgets what it had to post.
        phase_ = Phase::off;
        reset_seen_ = true;
        status_ = interrupt_status::none;
        to_post_.clear();
        text_to_raise_ = false;
        // A request posted before the reset must not be taken when the software runs again.
        set_word_at(control_page, send_posted_at, 0);
      } else if (reset_seen_ && phase_ == Phase::off) {
        reset_seen_ = false;
        phase_ = Phase::starting;
        // The start time counts from the release of the reset, not from the reset itself.
        ready_at_ = std::chrono::steady_clock::now() + start_time;
      }
      changed_.notify_all();
      break;
    default:
      break;
  }
}

std::uint16_t SimulatedAdapter::word_at(std::uint16_t page, std::uint16_t offset) {
  if (offset > window_size - 2) return 0;
  U16 value;
  std::memcpy(&value, at(page, offset), 2);
  return value;
}

void SimulatedAdapter::set_word_at(std::uint16_t page, std::uint16_t offset, std::uint16_t value) {
  if (offset > window_size - 2) return;
  const U16 field(value);
  std::memcpy(at(page, offset), &field, 2);
}

// Texts lie at `text_at`, so a write that begins there or beyond wakes nobody. The caller holds
// the adapter's lock.
void SimulatedAdapter::written(std::uint16_t page, std::uint16_t offset) {
  if (page == control_page && offset < text_at) changed_.notify_all();
}

// With interrupts disabled the status is still kept for the status port to report, but no handler
// is called for it.
void SimulatedAdapter::raise(std::uint8_t status) {
  status_ = status;
  if (control_ & control_bit::interrupt_enable) bus_.raise(level());
}

// Each pass does at most one thing and starts again from the top, because a wait gives up the lock
// and any state may have changed by then. The lock is held at all other times, so the helpers
// called from here take none.
void SimulatedAdapter::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (phase_ == Phase::starting) {
      // A held start sleeps without a time limit. Once it is let go, the ready time is tested as
      // usual, and if that has passed the adapter reports ready at once.
      if (start_held_) {
        changed_.wait(lock);
        continue;
      }
      if (std::chrono::steady_clock::now() < ready_at_) {
        changed_.wait_until(lock, ready_at_);
        continue;
      }
      phase_ = Phase::running;
      raise(interrupt_status::ready);
      continue;
    }
    // Requests come first and are taken even while a status is unread, so a sender waiting for the
    // send mailbox does not depend on the interrupt handler having run.
    if (phase_ == Phase::running && word_at(control_page, send_posted_at) != 0) {
      take_request();
      continue;
    }
    if (phase_ == Phase::running && status_ == interrupt_status::none) {
      // A message needs both the last status read and the receive mailbox cleared by the driver.
      // When only the mailbox is still full, a waiting text can go ahead.
      if (!to_post_.empty() && word_at(control_page, receive_posted_at) == 0) {
        const BufferAddress next = to_post_.front();
        to_post_.pop_front();
        set_word_at(control_page, received_at, next.page);
        set_word_at(control_page, received_at + 2, next.offset);
        set_word_at(control_page, receive_posted_at, 1);
        raise(interrupt_status::message_posted);
        continue;
      }
      if (text_to_raise_) {
        text_to_raise_ = false;
        raise(interrupt_status::text_posted);
        continue;
      }
    }
    changed_.wait(lock);
  }
}

void SimulatedAdapter::take_request() {
  const BufferAddress request{word_at(control_page, sent_at), word_at(control_page, sent_at + 2)};
  // The address is copied before the flag is cleared, since a cleared flag lets a sender fill the
  // mailbox with the next one. The notification releases wait_until_clear().
  set_word_at(control_page, send_posted_at, 0);
  changed_.notify_all();
  // Queued before the code is looked at, so the confirmation goes out ahead of any indication that
  // the request causes.
  to_post_.push_back(request);
  // Only a request whose head lies within its page is looked into.
  if (request.offset > window_size - sizeof(BufferHeader) - request_at - 16) return;
  const std::uint16_t request_area =
      static_cast<std::uint16_t>(request.offset + sizeof(BufferHeader) + request_at);
  const std::uint16_t code = word_at(request.page, request_area);
  if (code == echo_code) queue_indication(request);
  if (code == text_code) post_text_of(request);
}

// Takes the oldest buffer of a ring, or nothing when the ring is empty. The control area holds one
// four-byte address for each ring descriptor, so ring 2 is found at `rings_at` + 8.
std::optional<BufferAddress> SimulatedAdapter::take_from_ring(int ring) {
  const AdapterAddress where{word_at(control_page, static_cast<std::uint16_t>(rings_at + 4 * ring)),
                             word_at(control_page, static_cast<std::uint16_t>(rings_at + 4 * ring + 2))};
  const std::uint16_t page = where.segment / paragraphs_per_page;
  if (where.offset > window_size - sizeof(RingDescriptor)) return std::nullopt;
  RingDescriptor descriptor;
  std::memcpy(&descriptor, at(page, where.offset), sizeof descriptor);
  if (descriptor.in_ring == 0 || descriptor.count == 0) return std::nullopt;
  const unsigned slots = std::min<unsigned>(descriptor.count + 1u, ring_entries);
  // The oldest entry lies `in_ring` slots behind the write index, and the added 2 * slots keeps
  // the difference from going below zero. With 8 slots, write index 2 and 3 entries, (2 + 16 - 3)
  // % 8 gives slot 7; with 2 entries left the next is slot 0.
  const unsigned taken = (descriptor.write_index + 2 * slots - descriptor.in_ring) % slots;
  const std::uint8_t left = static_cast<std::uint8_t>(descriptor.in_ring - 1);
  // Only the count goes back, so the driver's other fields in the descriptor stay as they are.
  std::memcpy(at(page, static_cast<std::uint16_t>(where.offset + offsetof(RingDescriptor, in_ring))), &left,
              1);
  return descriptor.ring[taken];
}

void SimulatedAdapter::queue_indication(BufferAddress request) {
  const std::optional<BufferAddress> indication = take_from_ring(0);
  if (!indication) return;
  // An indication without a data buffer is still posted; its length and data address are then
  // zero.
  std::optional<BufferAddress> data = take_from_ring(2);
  if (!data) data = take_from_ring(1);
  const std::uint16_t request_area =
      static_cast<std::uint16_t>(request.offset + sizeof(BufferHeader) + request_at);
  const std::uint16_t indication_data = static_cast<std::uint16_t>(indication->offset + sizeof(BufferHeader));
  if (request.offset > window_size - sizeof(BufferHeader) - request_at - 16 ||
      indication_data > window_size - request_at - 16 ||
      (data && data->offset > window_size - sizeof(BufferHeader)))
    return;
  MessageHead head;
  std::memcpy(&head, at(request.page, static_cast<std::uint16_t>(request.offset + sizeof(BufferHeader))),
              sizeof head);
  // The copied head carries the request's tag and references into the indication.
  std::memcpy(at(indication->page, indication_data), &head, sizeof head);
  std::byte area[16]{};
  const U16 code(echoed_code);
  std::memcpy(area, &code, 2);
  if (data) {
    BufferHeader header;
    std::memcpy(&header, at(data->page, data->offset), sizeof header);
    const std::uint16_t data_area = static_cast<std::uint16_t>(data->offset + sizeof(BufferHeader));
    // The length is the least of what the request asks for, what the data buffer holds and what is
    // left of either page. A request for 100 bytes into a buffer of size 64 moves 64, if both
    // pages have room.
    std::uint16_t length = std::min<std::uint16_t>(word_at(request.page, request_area + 14), header.size);
    length = std::min<std::uint16_t>(length, static_cast<std::uint16_t>(window_size - data_area));
    length = std::min<std::uint16_t>(length, static_cast<std::uint16_t>(window_size - request_area - 16));
    std::memmove(at(data->page, data_area), at(request.page, request_area + 16), length);
    // These land at +10, +12 and +14 of the request area: length, offset, segment.
    const U16 fields[3]{length, data_area, segment_of_page(data->page)};
    std::memcpy(area + 10, fields, sizeof fields);
  }
  std::memcpy(at(indication->page, indication_data + request_at), area, sizeof area);
  to_post_.push_back(*indication);
}

void SimulatedAdapter::post(BufferAddress buffer) {
  const std::scoped_lock lock(mutex_);
  to_post_.push_back(buffer);
  changed_.notify_all();
}

void SimulatedAdapter::post_text(std::string_view text) {
  const std::scoped_lock lock(mutex_);
  char copy[text_length]{};
  // One byte less than the field is copied, so the zero fill always leaves a terminator. A text
  // posted before the last one was raised replaces it, and a single status stands for both.
  text.copy(copy, sizeof copy - 1);
  std::memcpy(at(control_page, text_at), copy, sizeof copy);
  set_word_at(control_page, text_posted_at, 1);
  text_to_raise_ = true;
  changed_.notify_all();
}

void SimulatedAdapter::hold_start(bool held) {
  const std::scoped_lock lock(mutex_);
  start_held_ = held;
  changed_.notify_all();
}

void SimulatedAdapter::post_text_of(BufferAddress request) {
  const std::uint16_t text =
      static_cast<std::uint16_t>(request.offset + sizeof(BufferHeader) + request_at + 2);
  char copy[text_length]{};
  // Stops at a zero, at the end of the page or one byte short of the field, whichever comes first.
  // No wake-up is needed, as run() is the caller and looks at the flag on its next pass.
  for (std::size_t i = 0; i + 1 < sizeof copy && text + i < window_size; ++i) {
    copy[i] = static_cast<char>(*at(request.page, static_cast<std::uint16_t>(text + i)));
    if (copy[i] == 0) break;
  }
  std::memcpy(at(control_page, text_at), copy, sizeof copy);
  set_word_at(control_page, text_posted_at, 1);
  text_to_raise_ = true;
}

// The bus.

Bus::Bus(std::span<const Card> cards) {
  for (const Card& card : cards)
    adapters_.push_back(std::make_unique<SimulatedAdapter>(*this, card.card, card.level_index));
  // Starts after the list of adapters is complete, because deliver() walks that list without a
  // lock.
  interrupts_ = std::thread([this] { deliver(); });
}

Bus::~Bus() {
  {
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  raised_.notify_all();
  interrupts_.join();
  // The adapters go while the bus's lock and queue still exist, since their processors may call
  // raise() until they are joined. Left to member order, the list would be destroyed after both.
  adapters_.clear();
}

std::uint8_t Bus::in(std::uint16_t port) {
  for (const auto& adapter : adapters_) {
    // Card 1 has its base at 0x2A0 + 0x400 = 0x6A0, so port 0x6A5 reaches its page register. A
    // port that no adapter owns reads as 0xFF.
    const std::uint16_t base = io_base(adapter->card());
    if (port >= base && port < base + port::count)
      return adapter->in(static_cast<std::uint16_t>(port - base));
  }
  return 0xFF;
}

void Bus::out(std::uint16_t port, std::uint8_t value) {
  for (const InterruptLevel& level : interrupt_levels) {
    if (port == level.rearm_port) {
      const std::scoped_lock lock(mutex_);
      ++rearm_writes_[port];
      return;
    }
  }
  for (const auto& adapter : adapters_) {
    const std::uint16_t base = io_base(adapter->card());
    if (port >= base && port < base + port::count)
      adapter->out(static_cast<std::uint16_t>(port - base), value);
  }
}

SimulatedAdapter* Bus::adapter(std::uint16_t card) {
  for (const auto& adapter : adapters_) {
    if (adapter->card() == card) return adapter.get();
  }
  return nullptr;
}

Window* Bus::map_window(std::uint32_t physical_address) {
  for (const auto& adapter : adapters_) {
    // Compares with the address that the window registers hold now, so these must be programmed
    // before the window is mapped.
    if (adapter->window_address() == physical_address) return &adapter->window();
  }
  return nullptr;
}

bool Bus::set_interrupt_handler(std::uint16_t level, Handler handler, bool shared) {
  const std::scoped_lock lock(mutex_);
  Hooked& hooked = hooked_[level];
  // A level takes a second handler only if both the first and the new one agree to share it.
  if (!hooked.handlers.empty() && (!shared || !hooked.shared)) return false;
  hooked.shared = shared;
  hooked.handlers.push_back(std::move(handler));
  return true;
}

void Bus::remove_interrupt_handler(std::uint16_t level) {
  std::unique_lock lock(mutex_);
  hooked_.erase(level);
  // deliver() calls a copy of the handlers, so one may still be running after the erase. A handler
  // must not remove its own level: it would wait here for itself to finish.
  delivered_.wait(lock, [&] { return delivering_ != level; });
}

void Bus::end_of_interrupt(std::uint16_t) {}

std::size_t Bus::rearm_writes(std::uint16_t port) const {
  const std::scoped_lock lock(mutex_);
  const auto found = rearm_writes_.find(port);
  return found == rearm_writes_.end() ? 0 : found->second;
}

// A processor calls this with its adapter's lock held. Code that holds the bus lock must therefore
// not take an adapter's lock, or the two threads could block each other.
void Bus::raise(std::uint16_t level) {
  {
    const std::scoped_lock lock(mutex_);
    pending_.push_back(level);
  }
  raised_.notify_all();
}

void Bus::deliver() {
  std::unique_lock lock(mutex_);
  for (;;) {
    raised_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    if (stopping_) return;
    const std::uint16_t level = pending_.front();
    pending_.pop_front();
    const auto found = hooked_.find(level);
    if (found == hooked_.end()) continue;
    // Copied so that the handlers run without the bus lock; they and the adapters they touch can
    // then raise levels, and the status checks below can take the adapters' locks.
    const std::vector<Handler> handlers = found->second.handlers;
    delivering_ = level;
    lock.unlock();
    bool claimed = false;
    for (const Handler& handler : handlers) {
      if ((claimed = handler())) break;
    }
    // A level stays raised while one of its adapters still has a status to report.
    bool still = false;
    for (const auto& adapter : adapters_)
      still = still || (adapter->level() == level && adapter->status_pending());
    lock.lock();
    delivering_ = 0;
    delivered_.notify_all();
    // When two adapters share level 10 and the first handler claims, the second adapter's status
    // is still pending and the level is delivered again. An unclaimed level is not repeated, or it
    // would come back endlessly.
    if (claimed && still) pending_.push_back(level);
  }
}

}  // namespace qel::map
