/*
 * Models an index file as three levels of blocks, in which an entry leads from a value to a block
 * one level below. For key 0 a leaf entry gives the element itself; for other keys it gives the
 * first block of a chain listing the elements with that value. Changes go through `change_node`
 * and `change_chain`, which note the block's position, and `write_changes` later writes the noted
 * blocks.
 */
#include "queues/qeltqr00/index.h"

#include <algorithm>

#include "qel/queues.h"

namespace qel::queues {

// The first block of a chain keeps slot 0 empty; later blocks use all their slots.
std::uint32_t* Index::ChainPart::free_slot() {
  const auto slot = std::find(slots.begin() + (previous == 0 ? 1 : 0), slots.end(), 0U);
  return slot == slots.end() ? nullptr : &*slot;
}

// Builds one block per level from the leaves up, each filed under the empty string, which sorts
// before any other value. The upper two get an entry for the block below.
Index::Index(const QueueDefinition& queue, std::size_t key)
    : header_(new_header(queue, index_of_key(key))),
      key_length_(queue.keys[key].length),
      has_chains_(key != 0) {
  std::uint32_t below = 0;
  for (Links& level : levels_) {
    Node& node = change_node(level[""] = allocate());
    if (below != 0) node.entries[""] = below;
    below = level[""];
  }
}

std::uint32_t Index::insert(const std::string& value, std::uint32_t element) {
  note_count(count_ + 1);
  if (!has_chains_) {
    insert_entry(leaves, value, element);
    return 0;
  }
  const std::uint32_t position = chain_with_room(value);
  *change_chain(position).free_slot() = element;
  return position;
}

// `chain_block` must be what `insert` returned for this element, as no other block of the chain is
// searched.
void Index::erase(const std::string& value, std::uint32_t element, std::uint32_t chain_block) {
  note_count(count_ - 1);
  if (!has_chains_) return erase_entry(leaves, value);
  std::ranges::replace(change_chain(chain_block).slots, element, 0U);
  unlink_if_empty(chain_block, value);
}

// The header changes only when the index becomes empty or stops being so: it points to the first
// top block, or is 0 for an empty index.
void Index::note_count(std::size_t count) {
  if (count == 0 || count_ == 0) changed_.insert(0);
  count_ = count;
  header_.first_top_block = count == 0 ? 0 : levels_[top].begin()->second;
}

Index::Links::iterator Index::place_for(std::size_t level, const std::string& value) {
  // With blocks filed under "" and "m", "k" goes to the first and "m" to the second. The entry for
  // "" ensures that there is a previous one.
  return std::prev(levels_[level].upper_bound(value));
}

void Index::insert_entry(std::size_t level, const std::string& value, std::uint32_t link) {
  const std::uint32_t position = place_for(level, value)->second;
  Node& node = change_node(position);
  node.entries[value] = link;
  // The block may hold one entry too many until it is split here.
  if (node.entries.size() > IndexBlock::capacity(key_length_)) split(level, position);
}

void Index::split(std::size_t level, std::uint32_t position) {
  const std::uint32_t upper_position = allocate();
  // Both references stay valid while other nodes are added, as an unordered map does not move its
  // elements.
  Node &lower = change_node(position), &upper = change_node(upper_position);
  // Moves the highest entries over until the halves are even: of 9, the lower block keeps 5 and
  // the upper gets 4.
  while (upper.entries.size() + 1 < lower.entries.size()) {
    upper.entries.insert(upper.entries.begin(), lower.entries.extract(std::prev(lower.entries.end())));
  }
  if (level == leaves && has_chains_) {
    for (const auto& [value, first] : upper.entries) {
      // Each chain block names its leaf, so those whose entry has moved must follow it.
      for (std::uint32_t part = first; part != 0; part = chains_[part].next)
        change_chain(part).leaf = upper_position;
    }
  }

  const std::string& lowest = upper.entries.begin()->first;
  levels_[level][lowest] = upper_position;
  if (level == top) {
    // There is no level above the top, so its blocks are linked to each other instead.
    upper.next = std::exchange(lower.next, upper_position);
  } else {
    insert_entry(level + 1, lowest, upper_position);
  }
}

void Index::erase_entry(std::size_t level, const std::string& value) {
  const auto place = place_for(level, value);
  const std::uint32_t position = place->second;
  Node& node = change_node(position);
  node.entries.erase(value);
  // A level's first block stays even when empty, so `place_for` always finds one.
  if (!node.entries.empty() || place == levels_[level].begin()) return;

  if (level == top) {
    change_node(std::prev(place)->second).next = node.next;
  } else {
    // Must come before the erasure below, which destroys the value passed here.
    erase_entry(level + 1, place->first);
  }
  levels_[level].erase(place);
  release(position);
}

// Only a chain's first two blocks are looked at, so that adding costs the same however long it is.
std::uint32_t Index::chain_with_room(const std::string& value) {
  const std::uint32_t leaf = place_for(leaves, value)->second;
  const auto known = nodes_[leaf].entries.find(value);
  if (known == nodes_[leaf].entries.end()) {
    const std::uint32_t first = allocate();
    // Set before the entry goes in, since that may split the leaf and then corrects this field.
    change_chain(first).leaf = leaf;
    insert_entry(leaves, value, first);
    return first;
  }

  const std::uint32_t first = known->second, second = chains_[first].next;
  if (chains_[first].free_slot()) return first;
  if (second != 0 && chains_[second].free_slot()) return second;
  const std::uint32_t added = allocate();
  // The new block becomes the second of the chain, where the next insertion looks for room.
  change_chain(added) = {first, second, leaf};
  change_chain(first).next = added;
  if (second != 0) change_chain(second).previous = added;
  return added;
}

// The first block stays until the whole chain is empty.
void Index::unlink_if_empty(std::uint32_t position, const std::string& value) {
  // A copy, since `release` destroys the original.
  const ChainPart part = chains_[position];
  if (!part.empty() || (part.previous == 0 && part.next != 0)) return;
  release(position);
  if (part.previous == 0) return erase_entry(leaves, value);
  change_chain(part.previous).next = part.next;
  if (part.next != 0) change_chain(part.next).previous = part.previous;
  // The previous block may be an empty first one that was kept only because of this block.
  unlink_if_empty(part.previous, value);
}

Index::Node& Index::change_node(std::uint32_t position) {
  changed_.insert(position);
  return nodes_[position];
}

Index::ChainPart& Index::change_chain(std::uint32_t position) {
  changed_.insert(position);
  return chains_[position];
}

std::uint32_t Index::allocate() {
  if (!free_.empty()) {
    const std::uint32_t position = free_.back();
    free_.pop_back();
    return position;
  }
  // Keeps the end of the file within a signed 32-bit number.
  if (end_ > INT32_MAX - index_block_size) throw Refusal{rc::queue_full};
  return std::exchange(end_, end_ + index_block_size);
}

void Index::release(std::uint32_t position) {
  nodes_.erase(position);
  chains_.erase(position);
  // A freed block has no image, so it must not be written unless it is allocated and changed
  // again.
  changed_.erase(position);
  free_.push_back(position);
}

Bytes<index_block_size> Index::image_of(std::uint32_t position) const {
  Bytes<index_block_size> image;
  const ByteSpan bytes = writable_bytes_of(image);
  if (position == 0) {
    copy_bytes(bytes, bytes_of(header_));
  } else if (const auto chain = chains_.find(position); chain != chains_.end()) {
    const ChainPart& part = chain->second;
    ChainBlock& block = *record_in<ChainBlock>(bytes);
    block = {part.previous, part.next, part.leaf, (ChainBlock::searched_slots + 1) * sizeof(U32)};
    std::ranges::copy(part.slots, block.slots);
  } else {
    const Node& node = nodes_.at(position);
    IndexBlock& block = *record_in<IndexBlock>(bytes);
    block.next = node.next;
    for (const auto& [value, link] : node.entries) {
      const ByteSpan entry =
          writable_bytes_of(block.entries).subspan(block.entry_count * (key_length_ + sizeof(U32)));
      copy_bytes(entry, text_bytes(value));
      *record_in<U32>(entry.subspan(key_length_)) = link;
      ++block.entry_count;
    }
  }
  return image;
}

// Leaves the noted changes in place, so that they can be written to another copy as well.
void Index::write_changes(BlockFile& file) const {
  BatchWriter writer(file);
  for (const std::uint32_t position : changed_) writer.write(position, bytes_of(image_of(position)));
  writer.flush();
}

}  // namespace qel::queues
