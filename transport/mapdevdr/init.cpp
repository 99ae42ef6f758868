// INIT: the parameter file, the probe of each adapter, its interrupt level and its first reset.
#include <algorithm>

#include "qel/map/text.h"
#include "transport/mapdevdr/driver.h"

namespace qel::map {

// The passes run in a fixed order: read the sections, probe the cards, hook the levels, reset what
// is left. An adapter that fails a pass loses its record and the others go on; the result is false
// only when the file is missing or no adapter remains. interrupt() takes the same lock, so a
// handler on another thread waits until the records are complete.
bool Driver::initialise(const std::optional<std::string>& parameter_file, const ShowMessage& show) {
  Lock lock(interrupts_off_);
  if (!parameter_file) {
    show(text::parameter_file_not_found, 0);
    return false;
  }
  for (const AdapterSection& section : read_parameters(*parameter_file, show)) {
    // Sections keep their place in the file, so when the second of three is dropped, slots 0 and 2
    // are filled and 1 stays empty.
    AdapterRecord& adapter = adapters_[section.table_index].emplace();
    adapter.table_index = section.table_index;
    adapter.card = section.card;
    adapter.window_address = section.window_address;
    adapter.io_base = io_base(section.card);
    adapter.status_port = static_cast<std::uint16_t>(adapter.io_base + port::interrupt_status);
    adapter.page_port = static_cast<std::uint16_t>(adapter.io_base + port::page);
    adapter.active = adapter.pending = section.pending;
  }

  // The probe: an adapter reads back its register index.
  for (auto& adapter : adapters_) {
    if (!adapter) continue;
    const auto index_port = static_cast<std::uint16_t>(adapter->io_base + port::register_index);
    bus_.out(index_port, adapter_register::level);
    if (bus_.in(index_port) != adapter_register::level) {
      show(text::not_installed, adapter->card);
      adapter.reset();
      continue;
    }
    // The index port still selects the level register from the probe, so the data port yields the
    // level index; the mask keeps it within 0 to 7.
    adapter->level_index = static_cast<std::uint8_t>(bus_.in(adapter->io_base + port::register_data) & 0x07);
    adapter->interrupt_level = interrupt_levels[adapter->level_index].level;
  }
  // Whether the levels are re-armed is the first adapter's to tell, for all.
  if (const auto first =
          std::ranges::find_if(adapters_, [](const auto& adapter) { return adapter.has_value(); });
      first != adapters_.end()) {
    bus_.out(static_cast<std::uint16_t>((*first)->io_base + port::register_index), adapter_register::mode);
    const std::uint8_t mode = bus_.in(static_cast<std::uint16_t>((*first)->io_base + port::register_data));
    rearm_mode_ = mode == 0 || mode == 0x30;
  }

  for (auto& adapter : adapters_) {
    if (!adapter) continue;
    const std::size_t level = adapter->level_index;
    // Adapters on one level share one handler, which finds them by interrupt_level. The flag is
    // set only after success, so after a refusal the next adapter on that level tries again.
    if (!hooked_[level]) {
      const std::uint16_t number = interrupt_levels[level].level;
      // The handler keeps the level by value but the driver by pointer, so the driver must outlive
      // its hook.
      if (!bus_.set_interrupt_handler(
              number, [this, number] { return interrupt(number); }, !rearm_mode_)) {
        show(text::irq_access_denied, adapter->card);
        adapter.reset();
        continue;
      }
      hooked_[level] = true;
      if (rearm_mode_) bus_.out(interrupt_levels[level].rearm_port, 0);
    }
    bus_.out(static_cast<std::uint16_t>(adapter->io_base + port::control), control_bit::interrupt_enable);
  }

  if (std::ranges::none_of(adapters_, [](const auto& adapter) { return adapter.has_value(); })) return false;
  // The resets come after the hooking, because an adapter's memory is built only when it answers
  // with a ready interrupt.
  for (auto& adapter : adapters_) {
    if (adapter) reset_adapter(*adapter);
  }
  return true;
}

std::optional<Driver::PoolCounts> Driver::pool_counts(std::uint16_t index) const {
  const std::scoped_lock lock(interrupts_off_);
  if (index >= most_adapters || !adapters_[index]) return std::nullopt;
  const AdapterRecord& adapter = *adapters_[index];
  PoolCounts counts;
  // These are the buffers free at this moment, not the configured counts; carved counts the ring
  // buffers as well.
  for (std::size_t pool = 0; pool < 2; ++pool) counts.driver_pools[pool] = adapter.pools[pool].queue.count;
  counts.carved = static_cast<std::uint16_t>(adapter.carved.size());
  return counts;
}

std::vector<CarvedBuffer> Driver::carved_buffers(std::uint16_t index) const {
  const std::scoped_lock lock(interrupts_off_);
  if (index >= most_adapters || !adapters_[index]) return {};
  return adapters_[index]->carved;
}

std::size_t Driver::waiting() const {
  const std::scoped_lock lock(interrupts_off_);
  return waits_.size();
}

bool Driver::is_ready(std::uint16_t index) const {
  const std::scoped_lock lock(interrupts_off_);
  return index < most_adapters && adapters_[index] && adapters_[index]->state == AdapterState::ready;
}

}  // namespace qel::map
