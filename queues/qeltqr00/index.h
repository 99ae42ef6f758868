// The index file of one key, as a model in memory that knows which of its blocks have changed. The server
// finds elements without it: it is kept for those who read the files.
#pragma once

#include <map>
#include <set>
#include <unordered_map>

#include "queues/files/queue_files.h"

namespace qel::queues {

class Index {
 public:
  // An empty index, all of whose blocks count as changed.
  Index(const QueueDefinition& queue, std::size_t key);

  // `element` is the position of a data block. Gives the chain block that lists it; 0 for key 0.
  std::uint32_t insert(const std::string& value, std::uint32_t element);
  void erase(const std::string& value, std::uint32_t element, std::uint32_t chain_block);

  void write_changes(BlockFile& file) const;
  void forget_changes() { changed_.clear(); }

 private:
  using Links = std::map<std::string, std::uint32_t>;

  struct Node {
    Links entries;
    std::uint32_t next = 0;
  };
  struct ChainPart {
    std::uint32_t previous = 0, next = 0, leaf = 0;
    std::array<std::uint32_t, ChainBlock::searched_slots> slots{};

    std::uint32_t* free_slot();
    bool empty() const { return slots == decltype(slots){}; }
  };

  static constexpr std::size_t leaves = 0, top = 2;

  Links::iterator place_for(std::size_t level, const std::string& value);
  void insert_entry(std::size_t level, const std::string& value, std::uint32_t link);
  void erase_entry(std::size_t level, const std::string& value);
  void split(std::size_t level, std::uint32_t position);
  void note_count(std::size_t count);

  std::uint32_t chain_with_room(const std::string& value);
  void unlink_if_empty(std::uint32_t position, const std::string& value);

  Node& change_node(std::uint32_t position);
  ChainPart& change_chain(std::uint32_t position);
  std::uint32_t allocate();
  void release(std::uint32_t position);
  Bytes<index_block_size> image_of(std::uint32_t position) const;

  FileHeader header_;
  std::size_t key_length_;
  bool has_chains_;
  std::size_t count_ = 0;

  // Each level's blocks by the lowest value that they may hold. The first is there for good.
  std::array<Links, top + 1> levels_;
  std::unordered_map<std::uint32_t, Node> nodes_;
  std::unordered_map<std::uint32_t, ChainPart> chains_;
  std::vector<std::uint32_t> free_;
  std::uint32_t end_ = index_block_size;
  std::set<std::uint32_t> changed_{0};
};

}  // namespace qel::queues
