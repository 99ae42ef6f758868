// The kernel's root in core memory, from which everything else is reached.
#pragma once

#include <atomic>

#include "qel/segments.h"
#include "runtime/kernel/departures.h"
#include "runtime/kernel/heap.h"

namespace qel::kernel {

struct Interactions;

enum class NodePhase : std::uint32_t { starting, running, stopping, stopped };

inline constexpr std::size_t coprocessor_count = 16;

struct NodeState {
  static constexpr std::size_t name_buckets = 1024;
  static constexpr std::size_t segment_room = 256;

  std::atomic<NodePhase> phase;
  Far<Interactions> interactions;
  // Guards the hand-over of file and disk-queue requests.
  alignas(64) Lock bare_request_lock;
  alignas(64) SharedDataSegment shared_data;
  alignas(64) std::byte segments[segment_sizes.size()][segment_room];
  std::atomic<std::uint32_t> names[name_buckets];  // far pointers to directory entries
  alignas(64) std::atomic<std::uint32_t> last_sequence;
  // Far pointers to the system shared data segments of the co-processors, each made at its first use.
  std::atomic<std::uint32_t> coprocessor_data[coprocessor_count];
  alignas(64) Departures departures;
  alignas(64) Heap heap;
};

// The caller has made sure that this process is attached.
inline NodeState& node_state() { return *reinterpret_cast<NodeState*>(platform::runtime_area().data()); }

// Joins the node if need be; false when it is not running, or no longer.
inline bool node_is_up() { return platform::attach() && !platform::node_gone(); }

// Sets up fresh core memory, with zeroed segments and an empty directory. For the node's host.
void format_node(std::string_view node_name);

// The system shared data segment of a co-processor, 0 to coprocessor_count - 1, which belongs to the node.
Result coprocessor_data(std::uint16_t coprocessor, SharedDataSegment** segment) noexcept;

// The bytes of an information segment; empty for an id that has none.
ByteSpan segment_bytes(SegmentId id) noexcept;

}  // namespace qel::kernel
