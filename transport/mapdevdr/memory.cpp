// The adapter side: building the adapter's memory, the buffers and their queues, the walks of the codes
// table, resets and the interrupt handler.
#include <algorithm>
#include <cstring>

#include "transport/mapdevdr/driver.h"
#include "transport/mapdevdr/packet.h"

namespace qel::map {
namespace {

constexpr std::uint16_t data_area_of(BufferAddress buffer) {
  return static_cast<std::uint16_t>(buffer.offset + sizeof(BufferHeader));
}

// A ring uses one slot more than it has buffers, since give_back lets the write index reach the
// count before it wraps. A count of 24 gives 25 slots, unless ring_entries is smaller.
constexpr std::size_t ring_slots(std::uint16_t count) {
  return std::min<std::size_t>(std::size_t{count} + 1, ring_entries);
}

}  // namespace

// Sets the ports and maps the window on first use, then reuses it until build_memory drops it.
// read_parameters admits only windows on 8 KiB boundaries, so the shift by 13 loses no low bits:
// 0xD0000 gives 0 for the high port and 0x68 for the low one.
Window& Driver::window_of(AdapterRecord& adapter) {
  if (!adapter.window) {
    bus_.out(static_cast<std::uint16_t>(adapter.io_base + port::window_high),
             static_cast<std::uint8_t>(adapter.window_address >> 20));
    bus_.out(static_cast<std::uint16_t>(adapter.io_base + port::window_low),
             static_cast<std::uint8_t>(adapter.window_address >> 13));
    adapter.window = bus_.map_window(adapter.window_address);
  }
  return *adapter.window;
}

// Starts a reset without waiting for its end: the adapter answers with a ready interrupt, and
// interrupt() then calls build_memory. Pool sizes left in pending take effect here. The receive
// queues are dropped without a walk, because their links lie in memory that is about to be laid
// out again.
void Driver::reset_adapter(AdapterRecord& adapter) {
  adapter.state = AdapterState::reset;
  adapter.active = adapter.pending;
  for (BufferQueue& queue : adapter.receive_queues) queue = {};
  // What was carved belongs to the memory that the next build lays out anew.
  adapter.carved.clear();
  ++adapter.generation;
  bus_.out(static_cast<std::uint16_t>(adapter.io_base + port::control), control_bit::reset);
  bus_.out(static_cast<std::uint16_t>(adapter.io_base + port::control), control_bit::interrupt_enable);
}

// Lays out the control area, the ring descriptors, the ring buffers and then the driver pools.
// carved() searches by halving, so blocks have to be recorded in rising address order, as they are
// taken.
void Driver::build_memory(AdapterRecord& adapter) {
  adapter.window = nullptr;
  Window& window = window_of(adapter);
  const auto held = window.hold();
  ++adapter.generation;
  adapter.carved.clear();
  adapter.allocation = {control_page, sizeof(ControlArea)};
  window.select(control_page);
  ControlArea control{};
  control.text_posted = 1;
  for (std::size_t ring = 0; ring < adapter.rings.size(); ++ring) {
    // The descriptors are taken before any buffer, and check_parameters starts its trial behind
    // them; a change to this layout has to move first_pool_offset with it.
    adapter.rings[ring] = *adapter.allocation.take(sizeof(RingDescriptor));
    control.rings[ring] = {adapter.rings[ring].offset, segment_of_page(adapter.rings[ring].page)};
  }
  window.store(0, control);

  // Carves count buffers of a pool; when the managed pages run out the pool stays shorter.
  const auto carve = [&](PoolSize pool, std::uint16_t pool_id, const auto& place) {
    for (std::uint16_t i = 0; i < pool.count; ++i) {
      const std::optional<BufferAddress> buffer = adapter.allocation.take(buffer_length(pool.size));
      if (!buffer) return;
      BufferHeader header;
      header.link = *buffer;
      header.pool_id = pool_id;
      header.size = pool.size;
      window.select(buffer->page);
      window.store(buffer->offset, header);
      // Recorded before place runs, because the driver pools' place marks the last entry as
      // pooled.
      adapter.carved.push_back({*buffer, pool_id, pool.size, false, false});
      place(*buffer);
    }
  };
  for (std::size_t ring = 0; ring < adapter.rings.size(); ++ring) {
    const PoolSize pool = adapter.active[static_cast<std::size_t>(Pool::t1) + ring];
    RingDescriptor descriptor{};
    descriptor.pool_number = static_cast<std::uint16_t>(ring + 1);
    descriptor.count = pool.count;
    descriptor.size = pool.size;
    std::size_t placed = 0;
    carve(pool, static_cast<std::uint16_t>(ring + 1), [&](BufferAddress buffer) {
      if (placed < ring_entries) descriptor.ring[placed++] = buffer;
    });
    descriptor.in_ring = static_cast<std::uint8_t>(placed);
    // The index points behind the last buffer placed: with 24 buffers it is 24, which give_back
    // fills next if ring_entries allows.
    descriptor.write_index = static_cast<std::uint8_t>(placed);
    window.select(adapter.rings[ring].page);
    window.store(adapter.rings[ring].offset, descriptor);
  }
  for (std::size_t pool = 0; pool < adapter.pools.size(); ++pool) {
    DriverPool& driver_pool = adapter.pools[pool];
    const PoolSize size = adapter.active[pool];
    driver_pool.id = static_cast<std::uint16_t>(driver_pool_bit + pool + 1);
    driver_pool.count = size.count;
    driver_pool.size = size.size;
    driver_pool.queue = {};
    carve(size, driver_pool.id, [&](BufferAddress buffer) {
      append(adapter, driver_pool.queue, buffer);
      adapter.carved.back().pooled = true;
    });
  }
}

// Gives null unless the address is the exact start of a carved block. The pointer holds until a
// reset or a build clears the list.
CarvedBuffer* Driver::carved(AdapterRecord& adapter, BufferAddress buffer) {
  const auto before = [](const CarvedBuffer& entry, BufferAddress address) {
    return entry.address.page < address.page ||
           (entry.address.page == address.page && entry.address.offset < address.offset);
  };
  const auto found = std::lower_bound(adapter.carved.begin(), adapter.carved.end(), buffer, before);
  return found != adapter.carved.end() && found->address == buffer ? &*found : nullptr;
}

bool Driver::in_ring(AdapterRecord& adapter, const CarvedBuffer& buffer) {
  const std::size_t ring = buffer.pool_id - 1u;
  if (ring >= adapter.rings.size()) return false;
  Window& window = window_of(adapter);
  window.select(adapter.rings[ring].page);
  const auto descriptor = window.load<RingDescriptor>(adapter.rings[ring].offset);
  const std::size_t slots = ring_slots(descriptor.count);
  // Walks back from the write index over the buffers still in the ring, one round at most. With 25
  // slots and a write index of 2, three steps back is (2 + 50 - 3) % 25 = 24, the last slot; the
  // two added rounds keep the difference from falling below zero.
  for (std::size_t back = 1; back <= std::min<std::size_t>(descriptor.in_ring, slots); ++back) {
    if (descriptor.ring[(descriptor.write_index + 2 * slots - back) % slots] == buffer.address) return true;
  }
  return false;
}

// A buffer is out when it is in no queue, pool or ring. Driver pools keep a flag for this, but the
// adapter takes from its rings by itself, so a ring has to be read. That read can change the
// selected page, and callers must select theirs again.
bool Driver::is_out(AdapterRecord& adapter, const CarvedBuffer& buffer) {
  if (buffer.queued) return false;
  return (buffer.pool_id & driver_pool_bit) != 0 ? !buffer.pooled : !in_ring(adapter, buffer);
}

// The link lies at the start of the block in adapter memory, so each access needs its page
// selected first. The queued and pooled flags are left to the caller.
void Driver::append(AdapterRecord& adapter, BufferQueue& queue, BufferAddress buffer) {
  Window& window = window_of(adapter);
  window.select(buffer.page);
  window.store(buffer.offset, BufferAddress{});
  if (queue.count == 0) {
    queue.first = buffer;
  } else {
    window.select(queue.last.page);
    window.store(queue.last.offset, buffer);
  }
  queue.last = buffer;
  ++queue.count;
}

std::optional<BufferAddress> Driver::take_first(AdapterRecord& adapter, BufferQueue& queue) {
  if (queue.count == 0) return std::nullopt;
  const BufferAddress first = queue.first;
  Window& window = window_of(adapter);
  window.select(first.page);
  queue.first = window.load<BufferAddress>(first.offset);
  if (--queue.count == 0) queue = {};
  return first;
}

std::optional<BufferAddress> Driver::take_buffer(AdapterRecord& adapter, std::size_t pool) {
  const std::optional<BufferAddress> buffer = take_first(adapter, adapter.pools[pool].queue);
  if (buffer) {
    // From here is_out holds for the buffer, which lets give_back accept it later.
    if (CarvedBuffer* entry = carved(adapter, *buffer)) entry->pooled = false;
  }
  return buffer;
}

void Driver::give_back(AdapterRecord& adapter, BufferAddress address) {
  CarvedBuffer* buffer = carved(adapter, address);
  // A buffer already at home is ignored, so a second return cannot link it twice. A queued one is
  // admitted separately, because is_out denies it and release_queue comes here with the flag still
  // set.
  if (!buffer || (!buffer->queued && !is_out(adapter, *buffer))) return;
  buffer->queued = false;
  if (buffer->pool_id & driver_pool_bit) {
    append(adapter, adapter.pools[(buffer->pool_id & ~driver_pool_bit) - 1u].queue, address);
    buffer->pooled = true;
    return;
  }
  const std::size_t ring = buffer->pool_id - 1u;
  Window& window = window_of(adapter);
  // Against the adapter, which takes from the same ring.
  const auto held = window.hold();
  // A ring's buffer names itself, which its time on a queue overwrote.
  window.select(address.page);
  window.store(address.offset, address);
  window.select(adapter.rings[ring].page);
  auto descriptor = window.load<RingDescriptor>(adapter.rings[ring].offset);
  // The index may reach one past the count before it wraps, but stays within the entries.
  if (descriptor.write_index > descriptor.count || descriptor.write_index >= ring_entries)
    descriptor.write_index = 0;
  // With a count of 24 and room in the ring, a write at index 24 moves the index to 25, and the
  // next call wraps it to 0.
  descriptor.ring[descriptor.write_index] = address;
  ++descriptor.in_ring;
  ++descriptor.write_index;
  window.store(adapter.rings[ring].offset, descriptor);
}

// Gives nothing for a null reference, a null pointer for one that names no carved buffer, and
// otherwise the entry. References point at the data behind the header, so the header's size is
// taken off; smaller offsets are refused first, since the subtraction would wrap.
std::optional<CarvedBuffer*> Driver::referenced_buffer(AdapterRecord& adapter, AdapterAddress reference) {
  if (reference.offset == 0 && reference.segment == 0) return std::nullopt;
  if (reference.offset < sizeof(BufferHeader)) return nullptr;
  return carved(adapter, {static_cast<std::uint16_t>(reference.segment / paragraphs_per_page),
                          static_cast<std::uint16_t>(reference.offset - sizeof(BufferHeader))});
}

// The walk in the returning direction: the block that a reference names goes back to its pool, and the
// reference is cleared. One that names nothing, or no buffer that is out, is left alone.
void Driver::release_references(AdapterRecord& adapter, const CarvedBuffer& buffer) {
  Window& window = window_of(adapter);
  const std::uint16_t request = static_cast<std::uint16_t>(data_area_of(buffer.address) + request_at);
  window.select(buffer.address.page);
  const ReferenceCode* code = reference_code(window.word(request));
  if (!code || code->kind != Reference::block) return;
  if (request_at + code->reference_at + 4u > buffer.size || request + code->reference_at + 4u > window_size)
    return;
  const std::uint16_t at = static_cast<std::uint16_t>(request + code->reference_at);
  const auto reference = window.load<AdapterAddress>(at);
  const std::optional<CarvedBuffer*> named = referenced_buffer(adapter, reference);
  if (!named) return;
  // Written while the buffer's page is still selected, as is_out and give_back may select another.
  // Clearing it also keeps a second walk from returning the block again.
  window.store(at, AdapterAddress{});
  CarvedBuffer* block = *named;
  if (block && block->pool_id == adapter.pools[d2_pool].id && is_out(adapter, *block))
    give_back(adapter, block->address);
}

void Driver::release_queue(AdapterRecord& adapter, BufferQueue& queue) {
  while (const std::optional<BufferAddress> buffer = take_first(adapter, queue)) {
    CarvedBuffer* entry = carved(adapter, *buffer);
    if (!entry) continue;
    // The references go first: once the buffer is back in a ring, the adapter may take it again.
    release_references(adapter, *entry);
    give_back(adapter, *buffer);
  }
}

// Serves the first adapter on the level that reports a status, and tells whether the interrupt was
// taken. The level must be one of interrupt_levels, as the entry found is used without a test.
bool Driver::interrupt(std::uint16_t level) {
  const Lock lock(interrupts_off_);
  const auto level_entry = std::ranges::find(interrupt_levels, level, &InterruptLevel::level);
  for (auto& entry : adapters_) {
    if (!entry || entry->interrupt_level != level) continue;
    AdapterRecord& adapter = *entry;
    const std::uint8_t status = bus_.in(adapter.status_port);
    if (status == interrupt_status::none) continue;
    Window& window = window_of(adapter);
    const std::uint16_t page = window.selected();
    bus_.end_of_interrupt(level);
    if (rearm_mode_) bus_.out(level_entry->rearm_port, 0);
    if (status == interrupt_status::ready) {
      // The memory is complete before the state says ready and before any waiter wakes to use it.
      build_memory(adapter);
      adapter.state = AdapterState::ready;
      for (Wait* waiter : adapter.ready_waiters) wake(*waiter);
      adapter.ready_waiters.clear();
    } else if (status == interrupt_status::message_posted) {
      message_posted(adapter);
    }
    // Whoever waits for a text looks again.
    for (Wait* waiter : text_waits_) wake(*waiter);
    window.select(page);
    return true;
  }
  // No adapter on this level reported anything. Without re-arming the interrupt is declared not
  // taken; with it the level is still ended and re-armed.
  if (!rearm_mode_) return false;
  bus_.end_of_interrupt(level);
  bus_.out(level_entry->rearm_port, 0);
  return true;
}

// Moves a posted buffer from the mailbox to the receive queue of the slot that its tag names, or
// back to its pool when that slot is not in use. Once a post is found, every path empties the
// mailbox, and does so last.
void Driver::message_posted(AdapterRecord& adapter) {
  Window& window = window_of(adapter);
  const auto held = window.hold();
  window.select(control_page);
  if (window.word(offsetof(ControlArea, receive_posted)) == 0) return;
  const auto posted = window.load<BufferAddress>(offsetof(ControlArea, received));
  const auto clear_mailbox = [&] {
    window.select(control_page);
    window.set_word(offsetof(ControlArea, receive_posted), 0);
  };
  // Only a buffer that this driver carved and that is out may come back.
  CarvedBuffer* buffer = carved(adapter, posted);
  if (!buffer || !is_out(adapter, *buffer) || adapter.state == AdapterState::reset) return clear_mailbox();
  release_references(adapter, *buffer);
  // Selected again, since the checks and the walk above may have moved the window.
  window.select(posted.page);
  const std::uint16_t tag = window.load<MessageHead>(data_area_of(posted)).tag;
  if (tag >= open_slots || !slots_[tag].in_use) {
    give_back(adapter, posted);
    return clear_mailbox();
  }
  OpenSlot& open = slots_[tag];
  append(adapter, adapter.receive_queues[open.queue_index], posted);
  // From here is_out denies the buffer, so a second post of the same address is dropped.
  buffer->queued = true;
  if (open.wait && (open.wait_adapter == adapter.table_index || open.wait_adapter == every_adapter))
    wake(*open.wait);
  clear_mailbox();
}

}  // namespace qel::map
