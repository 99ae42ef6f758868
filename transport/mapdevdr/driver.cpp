// The request side: dispatch, open and close, and the IOCtl functions.
#include "transport/mapdevdr/driver.h"

#include <algorithm>
#include <cstring>

#include "transport/mapdevdr/packet.h"

namespace qel::map {
namespace {

constexpr char version[4] = {'0', '1', '0', '0'};
constexpr std::uint8_t highest_command = 20;
// What a receive copies out of a message when pool d1's buffers are too small for a whole request.
constexpr std::size_t shorter_indication = 226;
constexpr std::size_t text_buffer = 128;

// The word of a send's request that says whether to wait for a busy mailbox, and the like.
namespace at {
constexpr std::size_t adapter = 0, length = 2, wait = 4, timeout = 2, pairs = 2, offset = 4, segment = 6;
constexpr std::size_t receive_size = 2, receive_timeout = 4, receive_kind = 8;
constexpr std::size_t read_from = 4, data_offset = 8, buffer_segment = 10;
constexpr std::size_t text_wait = 2;
}  // namespace at

constexpr std::uint16_t class_value(std::uint8_t request_class) {
  switch (request_class) {
    case 0:
      return 0xFF08;
    case 2:
      return 0xFF05;
    case 4:
      return 0xFF04;
    case 7:
      return 0xFF07;
    default:
      return 0;
  }
}

std::optional<std::chrono::steady_clock::time_point> deadline_after(std::uint32_t timeout) {
  if (timeout == wait_for_ever) return std::nullopt;
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
}

}  // namespace

Driver::Driver(Bus& bus) : bus_(bus) {
  for (std::size_t slot = 0; slot < open_slots; ++slot)
    slots_[slot].queue_index = static_cast<std::uint16_t>(slot);
}

Driver::~Driver() {
  // No handler may run on a driver that is gone.
  for (std::size_t index = 0; index < interrupt_levels.size(); ++index) {
    if (hooked_[index]) bus_.remove_interrupt_handler(interrupt_levels[index].level);
  }
}

std::size_t Driver::open_count() const {
  const std::scoped_lock lock(interrupts_off_);
  return open_count_;
}

Status Driver::strategy(Request& request) {
  Lock lock(interrupts_off_);
  const auto code = static_cast<std::uint8_t>(request.command);
  if (code > highest_command) return Status::not_served;
  switch (request.command) {
    case Command::open:
      return open(request.process);
    case Command::close:
      return close(request.process);
    case Command::ioctl:
      return ioctl(lock, request);
    case Command::deinstall:
      return deinstall();
    default:
      return Status::not_served;
  }
}

OpenSlot* Driver::slot_of(pid_t process) {
  for (OpenSlot& slot : slots_) {
    if (slot.in_use && slot.process == process) return &slot;
  }
  return nullptr;
}

AdapterRecord* Driver::adapter_at(std::uint16_t index) {
  return index < most_adapters && adapters_[index] ? &*adapters_[index] : nullptr;
}

Status Driver::open(pid_t process) {
  if (slot_of(process)) return Status::general_failure;
  const auto free = std::ranges::find_if(slots_, [](const OpenSlot& slot) { return !slot.in_use; });
  if (free == slots_.end()) return Status::no_free_slot;
  free->in_use = true;
  free->cancelled = false;
  free->process = process;
  free->wait = nullptr;
  free->wait_adapter = every_adapter;
  for (auto& adapter : adapters_) {
    if (adapter) adapter->receive_queues[free->queue_index] = {};
  }
  ++open_count_;
  return Status::done;
}

Status Driver::close(pid_t process) {
  OpenSlot* slot = slot_of(process);
  if (!slot) return Status::done;
  slot->in_use = false;
  --open_count_;
  for (auto& adapter : adapters_) {
    if (adapter && adapter->state != AdapterState::reset)
      release_queue(*adapter, adapter->receive_queues[slot->queue_index]);
  }
  if (slot->wait) wake(*slot->wait);
  return Status::done;
}

void Driver::end_of_client(pid_t process) {
  Lock lock(interrupts_off_);
  for (Wait* wait : waits_) {
    if (wait->process == process) {
      wait->interrupted = true;
      wait->changed.notify_all();
    }
  }
  close(process);
}

// The handlers are removed when the driver ends, since one may be waiting for the lock held here.
Status Driver::deinstall() {
  if (open_count_ > 0) return Status::not_served;
  for (auto& adapter : adapters_) {
    if (adapter) bus_.out(static_cast<std::uint16_t>(adapter->io_base + port::control), 0);
  }
  return Status::done;
}

Status Driver::ioctl(Lock& lock, Request& request) {
  OpenSlot* open = slot_of(request.process);
  if (!open) return Status::general_failure;
  const auto slot = static_cast<std::size_t>(open - slots_.data());
  const std::optional<FunctionShape> shape = shape_of(request.function);
  if (request.category != category || !shape) return Status::not_served;
  // Every packet and buffer must be accessible with the length that the function uses.
  if (request.parameters.size() < shape->parameter_length) return Status::not_accessible;
  const std::size_t data_needed = shape->data_length_at != 0xFFFF
                                      ? word_of(request.parameters, shape->data_length_at)
                                      : shape->fixed_data_length;
  if ((shape->reads_data || shape->writes_data) && request.data.size() < data_needed)
    return Status::not_accessible;
  if (shape->reads_data && !request.data_readable) return Status::not_accessible;

  const auto function = static_cast<Function>(request.function);
  const bool names_adapter = shape->parameter_length >= 2 && function != Function::query_version &&
                             function != Function::query_adapters;
  if (names_adapter) {
    const std::uint16_t index = word_of(request.parameters, at::adapter);
    const bool may_be_all = function == Function::reset_sole_user || function == Function::reset ||
                            function == Function::receive || function == Function::wait_until_ready ||
                            function == Function::read_text;
    if (!(may_be_all && index == every_adapter) && !adapter_at(index)) return Status::no_such_adapter;
  }
  switch (function) {
    case Function::send:
      return send(lock, request, slot);
    case Function::reset_sole_user:
      return reset(lock, request, true, slot);
    case Function::reset:
      return reset(lock, request, false, slot);
    case Function::set_parameters:
      return set_parameters(request);
    case Function::cancel:
      return cancel(slot);
    case Function::claim:
      return claim(request, request.process);
    case Function::write_memory:
      return copy_memory(request, request.process, true);
    case Function::read_memory:
      return copy_memory(request, request.process, false);
    case Function::receive:
      return receive(lock, request, slot);
    case Function::read_and_release:
      return read_and_release(request);
    case Function::wait_until_ready:
      return wait_until_ready(lock, word_of(request.parameters, at::adapter),
                              double_word_of(request.parameters, at::timeout), slot);
    case Function::query_parameters:
      return query_parameters(request);
    case Function::query_version:
      std::memcpy(request.parameters.data(), version, sizeof version);
      return Status::done;
    case Function::query_adapters:
      for (std::size_t index = 0; index < most_adapters; ++index)
        request.parameters[index] = std::byte{adapters_[index] ? std::uint8_t{1} : std::uint8_t{0}};
      return Status::done;
    case Function::read_text:
      return read_text(lock, request, slot);
  }
  return Status::not_served;
}

// Blocking and waking.

Driver::Outcome Driver::block(Lock& lock, Wait& wait, std::optional<Clock::time_point> deadline) {
  wait.woken = false;
  waits_.push_back(&wait);
  const auto done = [&] { return wait.woken || wait.interrupted; };
  if (deadline) {
    wait.changed.wait_until(lock, *deadline, done);
  } else {
    wait.changed.wait(lock, done);
  }
  std::erase(waits_, &wait);
  if (wait.interrupted) return Outcome::interrupted;
  return wait.woken ? Outcome::woken : Outcome::timed_out;
}

void Driver::wake(Wait& wait) {
  wait.woken = true;
  wait.changed.notify_all();
}

bool Driver::slot_still_serves(std::size_t slot, pid_t process) const {
  return slots_[slot].in_use && !slots_[slot].cancelled && slots_[slot].process == process;
}

// The functions.

Status Driver::send(Lock& lock, Request& request, std::size_t slot) {
  AdapterRecord& adapter = *adapter_at(word_of(request.parameters, at::adapter));
  if (adapter.state != AdapterState::ready) return Status::adapter_not_ready;
  const std::uint16_t length = word_of(request.parameters, at::length);
  const DriverPool& d1 = adapter.pools[d1_pool];
  if (length > longest_request || length + request_at > d1.size) return Status::request_too_long;
  std::span<std::byte> message(request.data.data(), length);
  // The class is the request's second byte, and a reference lies within the request.
  if (length < 2) return Status::request_too_long;
  const std::uint16_t value = class_value(static_cast<std::uint8_t>(message[1]));
  if (value == 0) return Status::class_not_served;
  const ReferenceCode* code = reference_code(word_of(message, 0));
  if (code && (code->reference_at + (code->kind == Reference::block ? 4u : 2u) > length ||
               (code->kind == Reference::block && code->length_at + 2u > length)))
    return Status::request_too_long;

  Window& window = window_of(adapter);
  const bool wait = word_of(request.parameters, at::wait) != 0;
  window.select(control_page);
  if (window.word(offsetof(ControlArea, send_posted)) != 0 && !wait) return Status::send_mailbox_busy;
  const std::optional<BufferAddress> buffer = take_buffer(adapter, d1_pool);
  if (!buffer) return Status::no_buffer_free;
  const std::uint16_t data_area = static_cast<std::uint16_t>(buffer->offset + sizeof(BufferHeader));
  MessageHead head;
  head.tag = static_cast<std::uint16_t>(slot);
  head.class_value = value;

  // The walk in the sending direction.
  std::optional<BufferAddress> referenced;
  if (code && code->kind == Reference::tag) {
    set_word_of(message, code->reference_at, static_cast<std::uint16_t>(slot));
  } else if (code) {
    const std::uint16_t block_length = word_of(message, code->length_at);
    const auto fail = [&](Status status) {
      if (referenced) give_back(adapter, *referenced);
      give_back(adapter, *buffer);
      return status;
    };
    referenced = take_buffer(adapter, d2_pool);
    if (!referenced) return fail(Status::no_buffer_free);
    if (adapter.pools[d2_pool].size < block_length) return fail(Status::block_too_large);
    if (request.block_unreadable || !request.block || request.block->size() != block_length)
      return fail(Status::not_accessible);
    const std::uint16_t block_area = static_cast<std::uint16_t>(referenced->offset + sizeof(BufferHeader));
    window.select(referenced->page);
    window.write(block_area, *request.block);
    set_word_of(message, code->reference_at, block_area);
    set_word_of(message, code->reference_at + 2, segment_of_page(referenced->page));
  }
  window.select(buffer->page);
  window.store(data_area, head);
  window.write(static_cast<std::uint16_t>(data_area + request_at), message);

  // The adapter takes one request at a time.
  const std::uint32_t generation = adapter.generation;
  for (;;) {
    window.select(control_page);
    if (window.word(offsetof(ControlArea, send_posted)) == 0) break;
    lock.unlock();
    window.wait_until_clear(offsetof(ControlArea, send_posted));
    lock.lock();
    if (adapter.generation != generation) return Status::adapter_not_ready;
    if (adapter.state != AdapterState::ready) {
      if (referenced) give_back(adapter, *referenced);
      give_back(adapter, *buffer);
      return Status::adapter_not_ready;
    }
  }
  const auto held = window.hold();
  window.select(control_page);
  window.store(offsetof(ControlArea, sent), *buffer);
  window.set_word(offsetof(ControlArea, send_posted), 1);
  return Status::done;
}

Status Driver::reset(Lock& lock, Request& request, bool sole_user, std::size_t slot) {
  if (sole_user && open_count_ > 1) return Status::reset_refused;
  const std::uint16_t index = word_of(request.parameters, at::adapter);
  for (auto& adapter : adapters_) {
    if (adapter && (index == every_adapter || adapter->table_index == index)) reset_adapter(*adapter);
  }
  for (const OpenSlot& open : slots_) {
    if (open.wait &&
        (index == every_adapter || open.wait_adapter == index || open.wait_adapter == every_adapter))
      wake(*open.wait);
  }
  const std::uint32_t timeout = double_word_of(request.parameters, at::timeout);
  if (timeout == 0) return Status::done;
  return wait_until_ready(lock, index, timeout, slot);
}

Status Driver::set_parameters(Request& request) {
  AdapterRecord& adapter = *adapter_at(word_of(request.parameters, at::adapter));
  ParameterSet set;
  for (std::size_t pool = 0; pool < pool_count; ++pool) {
    set[pool] = {word_of(request.parameters, at::pairs + 4 * pool),
                 word_of(request.parameters, at::pairs + 4 * pool + 2)};
  }
  const Status checked = check_parameters(set);
  if (checked != Status::done) return checked;
  for (std::size_t pool = 0; pool < pool_count; ++pool) {
    set_word_of(request.parameters, at::pairs + 4 * pool, set[pool].count);
    set_word_of(request.parameters, at::pairs + 4 * pool + 2, set[pool].size);
  }
  adapter.pending = set;
  return Status::done;
}

Status Driver::cancel(std::size_t slot) {
  slots_[slot].cancelled = true;
  if (slots_[slot].wait) wake(*slots_[slot].wait);
  for (auto& adapter : adapters_) {
    if (!adapter) continue;
    for (Wait* waiter : adapter->ready_waiters) wake(*waiter);
    adapter->ready_waiters.clear();
  }
  for (Wait* waiter : text_waits_) wake(*waiter);
  return Status::done;
}

Status Driver::claim(Request& request, pid_t process) {
  AdapterRecord& adapter = *adapter_at(word_of(request.parameters, at::adapter));
  if (adapter.state == AdapterState::claimed) return Status::already_claimed;
  adapter.state = AdapterState::claimed;
  adapter.owner = process;
  adapter.active = adapter.pending;
  for (BufferQueue& queue : adapter.receive_queues) queue = {};
  return Status::done;
}

Status Driver::copy_memory(Request& request, pid_t process, bool write) {
  AdapterRecord& adapter = *adapter_at(word_of(request.parameters, at::adapter));
  if (adapter.state != AdapterState::ready &&
      !(adapter.state == AdapterState::claimed && adapter.owner == process))
    return Status::adapter_not_ready;
  const std::uint32_t linear =
      std::uint32_t{word_of(request.parameters, at::segment)} * 16 + word_of(request.parameters, at::offset);
  std::uint16_t page = static_cast<std::uint16_t>(linear / window_size);
  std::uint16_t offset = static_cast<std::uint16_t>(linear % window_size);
  Window& window = window_of(adapter);
  window.select(page);
  constexpr std::size_t piece = 1024;
  std::span<std::byte> data(request.data.data(), word_of(request.parameters, at::length));
  while (!data.empty()) {
    if (offset == window_size) {
      window.select(++page);
      offset = 0;
    }
    const std::size_t length = std::min({piece, data.size(), std::size_t{window_size} - offset});
    if (write) {
      window.write(offset, data.first(length));
    } else {
      window.read(offset, data.first(length));
    }
    data = data.subspan(length);
    offset = static_cast<std::uint16_t>(offset + length);
  }
  return Status::done;
}

Status Driver::receive(Lock& lock, Request& request, std::size_t slot) {
  const std::uint16_t size = word_of(request.parameters, at::receive_size);
  if (size < longest_request) return Status::receive_buffer_too_small;
  OpenSlot& open = slots_[slot];
  if (open.cancelled) return Status::interrupted;
  if (open.wait) return Status::already_waiting;
  const std::uint16_t wanted = word_of(request.parameters, at::adapter);
  const std::uint32_t timeout = double_word_of(request.parameters, at::receive_timeout);
  const auto deadline = deadline_after(timeout);
  Wait wait;
  wait.process = request.process;
  for (;;) {
    AdapterRecord* found = nullptr;
    for (auto& adapter : adapters_) {
      if (!adapter || (wanted != every_adapter && adapter->table_index != wanted)) continue;
      if (adapter->state != AdapterState::ready) {
        set_word_of(request.parameters, at::adapter, adapter->table_index);
        return Status::adapter_not_ready;
      }
      if (adapter->receive_queues[open.queue_index].count > 0) {
        found = &*adapter;
        break;
      }
    }
    if (found) {
      const std::optional<BufferAddress> buffer = take_first(*found, found->receive_queues[open.queue_index]);
      CarvedBuffer* taken = buffer ? carved(*found, *buffer) : nullptr;
      if (!taken) return Status::nothing_to_receive;
      set_word_of(request.parameters, at::receive_kind, taken->pool_id >> 8);
      set_word_of(request.parameters, at::adapter, found->table_index);
      // What lies beyond the buffer's data area is not the message's.
      const std::size_t wanted_length =
          found->pools[d1_pool].size < longest_request + request_at ? shorter_indication : longest_request;
      const std::size_t in_buffer = taken->size > request_at ? taken->size - request_at : 0;
      const std::size_t length = std::min(wanted_length, in_buffer);
      std::fill(request.data.begin(), request.data.end(), std::byte{0});
      Window& window = window_of(*found);
      window.select(buffer->page);
      window.read(static_cast<std::uint16_t>(buffer->offset + sizeof(BufferHeader) + request_at),
                  std::span(request.data).first(std::min(length, request.data.size())));
      give_back(*found, *buffer);
      return Status::done;
    }
    if (timeout == 0) return Status::nothing_to_receive;
    open.wait_adapter = wanted;
    open.wait = &wait;
    const Outcome outcome = block(lock, wait, deadline);
    if (slots_[slot].wait == &wait) slots_[slot].wait = nullptr;
    if (outcome == Outcome::interrupted) return Status::interrupted;
    if (outcome == Outcome::timed_out) return Status::timed_out;
    if (!slot_still_serves(slot, request.process)) return Status::interrupted;
  }
}

Status Driver::read_and_release(Request& request) {
  AdapterRecord& adapter = *adapter_at(word_of(request.parameters, at::adapter));
  if (adapter.state != AdapterState::ready) return Status::adapter_not_ready;
  const std::uint16_t data_offset = word_of(request.parameters, at::data_offset);
  if (data_offset >= window_size || data_offset < sizeof(BufferHeader)) return Status::not_a_buffer;
  const BufferAddress address{
      static_cast<std::uint16_t>(word_of(request.parameters, at::buffer_segment) / paragraphs_per_page),
      static_cast<std::uint16_t>(data_offset - sizeof(BufferHeader))};
  CarvedBuffer* buffer = carved(adapter, address);
  if (!buffer || !is_out(adapter, *buffer)) return Status::not_a_buffer;
  Window& window = window_of(adapter);
  window.select(address.page);
  if (window.load<BufferAddress>(address.offset) != address) return Status::not_a_buffer;
  const std::uint16_t length = word_of(request.parameters, at::length);
  const std::uint16_t from = word_of(request.parameters, at::read_from);
  std::fill(request.data.begin(), request.data.end(), std::byte{0});
  // Only what lies within the buffer's data area is read.
  const std::uint32_t first = std::max<std::uint32_t>(from, data_offset);
  const std::uint32_t end =
      std::min<std::uint32_t>(std::uint32_t{from} + length, std::uint32_t{data_offset} + buffer->size);
  if (length > 0 && first < end) {
    window.read(static_cast<std::uint16_t>(first),
                std::span(request.data)
                    .subspan(first - from, std::min<std::size_t>(end - first, window_size - first)));
  }
  give_back(adapter, address);
  return Status::done;
}

Status Driver::wait_until_ready(Lock& lock, std::uint16_t index, std::uint32_t timeout, std::size_t slot) {
  const auto deadline = deadline_after(timeout);
  const pid_t process = slots_[slot].process;
  for (auto& entry : adapters_) {
    if (!entry || (index != every_adapter && entry->table_index != index)) continue;
    AdapterRecord& adapter = *entry;
    while (adapter.state != AdapterState::ready) {
      if (timeout == 0) return Status::adapter_not_ready;
      if (!slot_still_serves(slot, process)) return Status::interrupted;
      Wait wait;
      wait.process = process;
      adapter.ready_waiters.push_back(&wait);
      const Outcome outcome = block(lock, wait, deadline);
      std::erase(adapter.ready_waiters, &wait);
      if (outcome == Outcome::timed_out) return Status::timed_out;
      if (outcome == Outcome::interrupted) return Status::interrupted;
    }
  }
  return Status::done;
}

Status Driver::query_parameters(Request& request) {
  AdapterRecord& adapter = *adapter_at(word_of(request.parameters, at::adapter));
  if (adapter.state != AdapterState::ready) return Status::adapter_not_ready;
  for (std::size_t pool = 0; pool < pool_count; ++pool) {
    set_word_of(request.parameters, at::pairs + 4 * pool, adapter.active[pool].count);
    set_word_of(request.parameters, at::pairs + 4 * pool + 2, adapter.active[pool].size);
  }
  return Status::done;
}

Status Driver::read_text(Lock& lock, Request& request, std::size_t slot) {
  const std::uint16_t wanted = word_of(request.parameters, at::adapter);
  const bool wait_for_text = word_of(request.parameters, at::text_wait) != 0;
  for (;;) {
    for (auto& adapter : adapters_) {
      if (!adapter || (wanted != every_adapter && adapter->table_index != wanted)) continue;
      if (adapter->state != AdapterState::ready) {
        set_word_of(request.parameters, at::adapter, adapter->table_index);
        return Status::adapter_not_ready;
      }
      Window& window = window_of(*adapter);
      const auto held = window.hold();
      window.select(control_page);
      if (window.word(offsetof(ControlArea, text_posted)) == 0) continue;
      char text[text_length];
      window.read(offsetof(ControlArea, text), as_writable_bytes(std::span(text)));
      // A longer text is cut to fit the caller's 128 bytes.
      text[text_buffer - 1] = 0;
      std::fill(request.data.begin(), request.data.end(), std::byte{0});
      std::memcpy(request.data.data(), text, std::min(std::strlen(text) + 1, request.data.size()));
      window.set_word(offsetof(ControlArea, text_posted), 0);
      set_word_of(request.parameters, at::adapter, adapter->table_index);
      return Status::done;
    }
    if (!wait_for_text) return Status::no_adapter_text;
    // Until an adapter reports that it has posted one, or the open ends.
    if (!slot_still_serves(slot, request.process)) return Status::interrupted;
    Wait wait;
    wait.process = request.process;
    text_waits_.push_back(&wait);
    const Outcome outcome = block(lock, wait, std::nullopt);
    std::erase(text_waits_, &wait);
    if (outcome == Outcome::interrupted || !slot_still_serves(slot, request.process))
      return Status::interrupted;
  }
}

}  // namespace qel::map
