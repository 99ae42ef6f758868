// Reads an index file that may be damaged. What no sound index can hold (a loop, an impossible count, a
// link into the middle of a block) is thrown as the difference that verify reports for that key.
#pragma once

#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "queues/files/queue_files.h"

namespace qel::queues {

class IndexReader {
 public:
  using Visitor = std::function<void(ByteView key, std::uint32_t link)>;

  IndexReader(const QueueDefinition& queue, Copy copy, std::size_t key);

  std::size_t key() const { return key_; }
  bool empty() const { return header_.first_top_block == 0; }

  // Gives every key value with the position of each data block that is listed under it.
  void for_each_element(const Visitor& visit);
  // The way back, for an alternate key: from the chain block that an element names to its key in a leaf.
  bool leads_back(std::uint32_t chain_block, std::uint32_t element, ByteView key);

  // For an alternate key the failure's reason is the key's number.
  void require(bool condition) const;

 private:
  template <class Block>
  Block read(std::uint32_t position) const;
  template <class Block>
  Block read_once(std::uint32_t position);
  void for_each_entry(const IndexBlock& block, const Visitor& visit) const;
  void walk_down(const IndexBlock& block, int levels_below, const Visitor& visit);
  std::span<const U32> elements_in(const ChainBlock& block, std::size_t slots) const;
  std::uint32_t first_of_chain(std::uint32_t position);

  BlockFile file_;
  std::size_t key_;
  std::size_t key_length_;
  FileHeader header_;
  std::unordered_set<std::uint32_t> walked_;
  std::unordered_map<std::uint32_t, std::uint32_t> first_of_chain_;
};

}  // namespace qel::queues
