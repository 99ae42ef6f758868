/*
 * Lays out a fresh node's core memory and hands out parts of it by address: numbered information
 * segments, the system shared data segment and one such segment per co-processor. format_node must
 * run first, since it fills the root that the other functions reach through node_state(). Those
 * that return a Result check that the process is attached before they touch it. Co-processor
 * segments alone are made on demand.
 */
#include "runtime/kernel/node_state.h"

#include <random>
#include <stdexcept>

#include "runtime/kernel/interactions.h"

namespace qel {

void kernel::format_node(std::string_view node_name) {
  constexpr std::size_t page = 4096;
  NodeState& state = node_state();
  // The heap begins at the first page boundary behind the root: a NodeState of 5000 bytes, say,
  // gives (5000 + 4095) / 4096 * 4096 = 8192.
  state.heap.format(platform::runtime_area().subspan((sizeof(NodeState) + page - 1) / page * page));
  // A late answer from another node must not fit a request of this node's next life.
  state.last_sequence = std::random_device()();
  state.shared_data.path_separator = '\\';

  for (std::uint16_t index = 0; index < segment_sizes.size(); ++index) {
    const auto id = SegmentId(first_segment_id + index);
    record_in<SegmentHead<NoFlag>>(segment_bytes(id))->id = id;
  }
  NodeSegment& node = *locate_segment<NodeSegment>();
  node.state = core_level;
  node.name = node_name;
  node.directory = "C:\\";

  state.interactions = allocate<Interactions>().release();
  if (!state.interactions) throw std::runtime_error("core memory is too small");
  give_to_node(state.interactions);
}

ByteSpan kernel::segment_bytes(SegmentId id) noexcept {
  // An id below first_segment_id wraps round to a huge unsigned index, so the one comparison turns
  // away ids on both sides of the range.
  const std::size_t index = static_cast<std::size_t>(id) - first_segment_id;
  if (index >= segment_sizes.size()) return {};
  return {node_state().segments[index], segment_sizes[index]};
}

Result kernel::coprocessor_data(std::uint16_t coprocessor, SharedDataSegment** segment) noexcept {
  if (!node_is_up()) return rc::core_not_running;
  if (coprocessor >= coprocessor_count) return rc::bad_argument;
  std::atomic<std::uint32_t>& anchor = node_state().coprocessor_data[coprocessor];
  if (std::uint32_t made = anchor.load(); made != 0) {
    *segment = Far<SharedDataSegment>::from_value(made).get();
    return rc::ok;
  }
  CorePtr<SharedDataSegment> fresh = allocate<SharedDataSegment>();
  if (!fresh) return rc::no_memory;
  fresh->path_separator = '\\';
  // Done before the exchange publishes the address, so that a segment which other tasks can find
  // does not hang on the life of this process.
  give_to_node(fresh.get());
  // The exchange succeeds only while the anchor is still 0. A task that loses keeps its own block
  // in `fresh` and takes the winner's segment from the anchor.
  std::uint32_t expected = 0;
  const std::uint32_t value = Far<SharedDataSegment>(fresh.get()).value();
  // Another task may have made it first; then its segment stands.
  if (anchor.compare_exchange_strong(expected, value)) fresh.release();
  *segment = Far<SharedDataSegment>::from_value(anchor.load()).get();
  return rc::ok;
}

Result QEL_LOCNIB_SEG(SegmentId id, void** segment) noexcept {
  if (!platform::attach()) return rc::core_not_running;
  const ByteSpan bytes = kernel::segment_bytes(id);
  if (bytes.empty()) return rc::no_such_segment;
  *segment = bytes.data();
  return rc::ok;
}

Result QEL_GETDSEG(SharedDataSegment** segment) noexcept {
  if (!platform::attach()) return rc::core_not_running;
  *segment = &kernel::node_state().shared_data;
  return rc::ok;
}

}  // namespace qel
