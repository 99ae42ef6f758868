/*
 * Follows an index from its top blocks down to the leaves and, for an alternate key, along the
 * chains of element positions that the leaves point to. Positions and counts are checked before
 * use, and a walk remembers the blocks it has passed, so damage ends in a thrown Refusal and not
 * in an endless loop. for_each_element goes from keys to elements; leads_back goes from a chain
 * block to the leaf and keeps the chain starts it finds for later calls.
 */
#include "queues/qelsurc0/index_reader.h"

#include <algorithm>

namespace qel::queues {

// The header is read through file_, which therefore has to be declared first.
IndexReader::IndexReader(const QueueDefinition& queue, Copy copy, std::size_t key)
    : file_(path_of(queue, copy, index_of_key(key))),
      key_(key),
      key_length_(queue.keys[key].length),
      header_(file_.read<FileHeader>(0)) {}

void IndexReader::require(bool condition) const {
  if (condition) return;
  throw Refusal{.result = key_ == 0 ? rc::element_differs : rc::index_differs,
                .reason = static_cast<std::uint16_t>(key_),
                .path = file_.path()};
}

template <class Block>
Block IndexReader::read(std::uint32_t position) const {
  // The file header is at position 0, so no link may lead there. With blocks of 512 bytes a link
  // to 1024 passes and one to 1000 does not.
  require(position != 0 && position % index_block_size == 0);
  return file_.read<Block>(position);
}

template <class Block>
Block IndexReader::read_once(std::uint32_t position) {
  // A second visit means a loop or a block with two parents.
  require(walked_.insert(position).second);
  return read<Block>(position);
}

void IndexReader::for_each_entry(const IndexBlock& block, const Visitor& visit) const {
  // Checked first, because a damaged count would take the loop past the end of the entries.
  require(block.entry_count <= IndexBlock::capacity(key_length_));
  for (std::size_t i = 0; i < block.entry_count; ++i) {
    // A key and its link lie side by side: with a key of 12 bytes and a link of 4, entry 2 starts
    // at byte 32.
    const ByteView entry = bytes_of(block.entries).subspan(i * (key_length_ + sizeof(U32)));
    visit(entry.first(key_length_), *record_in<U32>(entry.subspan(key_length_)));
  }
}

void IndexReader::walk_down(const IndexBlock& block, int levels_below, const Visitor& visit) {
  if (levels_below == 0) return for_each_entry(block, visit);
  for_each_entry(block, [&](ByteView, std::uint32_t link) {
    walk_down(read_once<IndexBlock>(link), levels_below - 1, visit);
  });
}

std::span<const U32> IndexReader::elements_in(const ChainBlock& block, std::size_t slots) const {
  require(slots <= std::size(block.slots));
  // Only the first block of a chain can have a reserved slot. The test for slots keeps an empty
  // span from being cut by one.
  const bool skips_first = block.previous == 0 && header_.reserves_first_slot() && slots > 0;
  return std::span(block.slots).first(slots).subspan(skips_first ? 1 : 0);
}

void IndexReader::for_each_element(const Visitor& visit) {
  const Visitor follow_chain = [&](ByteView key, std::uint32_t position) {
    do {
      const auto block = read_once<ChainBlock>(position);
      // One word of the extent is not a slot: 40 bytes give 40 / 4 - 1 = 9 slots. An extent below
      // 4 wraps round to a huge count, which elements_in refuses.
      for (const std::uint32_t element : elements_in(block, block.extent / sizeof(U32) - 1)) {
        if (element != 0) visit(key, element);
      }
      position = block.next;
    } while (position != 0);
  };

  constexpr int levels_below_top = 2;
  // Forgets the previous walk, whose blocks would otherwise all count as visited twice.
  walked_.clear();
  for (std::uint32_t position = header_.first_top_block; position != 0;) {
    const auto top = read_once<IndexBlock>(position);
    // Leaves of key 0 link straight to the elements, those of other keys to the first block of a
    // chain.
    walk_down(top, levels_below_top, key_ == 0 ? visit : follow_chain);
    position = top.next;
  }
}

// What was found is remembered, or one long chain would be followed back once for each of its elements.
std::uint32_t IndexReader::first_of_chain(std::uint32_t position) {
  std::unordered_set<std::uint32_t> passed;
  while (!first_of_chain_.contains(position)) {
    // Coming back to a block within one search means that the chain runs in a circle.
    require(passed.insert(position).second);
    const std::uint32_t previous = read<ChainBlock>(position).previous;
    if (previous == 0) {
      first_of_chain_[position] = position;
    } else {
      position = previous;
    }
  }
  const std::uint32_t first = first_of_chain_[position];
  // For a chain A, B, C asked about at C, all three now lead to A, and a later question about B is
  // answered without reading.
  for (const std::uint32_t block : passed) first_of_chain_[block] = first;
  return first;
}

bool IndexReader::leads_back(std::uint32_t chain_block, std::uint32_t element, ByteView key) {
  const auto block = read<ChainBlock>(chain_block);
  // Searches a fixed number of slots, whatever extent the block gives.
  const std::span<const U32> listed = elements_in(block, ChainBlock::searched_slots);
  if (std::ranges::find(listed, element, &U32::get) == listed.end()) return false;

  const std::uint32_t first = first_of_chain(chain_block);
  bool found = false;
  for_each_entry(read<IndexBlock>(block.leaf), [&](ByteView entry_key, std::uint32_t link) {
    // The entry has to match in both link and key. The visitor cannot stop the loop, so a match is
    // kept while the rest goes by.
    found = found || (link == first && std::ranges::equal(entry_key, key));
  });
  return found;
}

}  // namespace qel::queues
