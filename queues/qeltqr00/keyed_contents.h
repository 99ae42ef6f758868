// The elements of a keyed queue, in the order of each of its keys.
#pragma once

#include "queues/qeltqr00/contents.h"
#include "queues/qeltqr00/index.h"

namespace qel::queues {

class KeyedContents : public Contents {
 public:
  using Contents::Contents;

  // An element's place in the order of a key is that key's value, followed by key 0 for an alternate key.
  struct Found {
    std::string_view place;
    std::string_view element;
  };

  std::size_t count() const override { return orders_[0].size(); }
  std::size_t count_equal(std::size_t key, const std::string& value) const;
  // The first element at or after a place, or the first after it.
  std::optional<Found> find_from(std::size_t key, const std::string& place, bool inclusive) const;
  std::optional<std::string_view> find(const std::string& key_0) const;
  // Zero bytes stand for what short data lack.
  std::string value_of(std::size_t key, std::string_view element) const;

  void add(std::string_view data);
  // These two need an element with that key 0.
  void replace(std::string_view data);
  void remove(const std::string& key_0);

 private:
  struct Block {
    ElementHeader header;
    std::string element;  // empty: the block is free
  };

  void forget() override;
  void read(CopyFiles& files, FileState state) override;
  void rewrite(bool whole) override;

  std::string place_of(std::size_t key, std::string_view element) const;
  void enter(std::uint32_t number, Block block);
  void leave(std::uint32_t number);
  void list(std::size_t key, std::uint32_t number, Block& block);
  void unlist(std::size_t key, std::uint32_t number);
  void commit(const std::function<void(BlockFile& data)>& write_data);
  void write_all_blocks(BlockFile& data) const;

  std::vector<Block> blocks_;  // by number, as far as any has been used
  std::vector<std::uint32_t> free_;
  std::array<std::map<std::string, std::uint32_t>, keys_per_queue> orders_;
  std::vector<Index> indexes_;
};

}  // namespace qel::queues
