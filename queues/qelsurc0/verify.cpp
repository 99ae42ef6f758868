/*
 * Checks one copy of a keyed queue in both directions: from index entries to elements, and from
 * elements back to the indexes and the server. The primary index is checked first, and the others
 * follow in the order of their keys. All steps share one block buffer, so a view of an element or
 * key is good only until the next read. The first difference throws.
 */
#include "queues/qelsurc0/verify.h"

#include <algorithm>

#include "qel/queues.h"
#include "queues/qelsurc0/index_reader.h"

namespace qel::queues {
namespace {

class Verification {
 public:
  Verification(const QueueDefinition& queue, Copy copy)
      : queue_(queue),
        data_(path_of(queue, copy, FileRole::data)),
        block_(shape_of(queue, FileRole::data).block_size) {
    for (std::size_t key = 0; key < queue.key_count(); ++key) indexes_.emplace_back(queue, copy, key);
  }

  void run(const ElementSource& served) {
    IndexReader& first = indexes_.front();
    // Checked first, so that an empty queue is not reported as verified.
    if (first.empty()) throw Refusal{rc::keyed_queue_empty};
    const std::vector<bool> listed = check_entries(first);

    std::vector<std::byte> answer(queue_.element_size);
    for_each_used_block([&](std::uint32_t position) {
      served(key_of(first), answer);
      // The server may find an element without the index, so its answer does not vouch for that.
      first.require(std::ranges::equal(answer, element()) && listed[position / block_.size()]);
    });

    for (IndexReader& index : std::span(indexes_).subspan(1)) {
      check_entries(index);
      for_each_used_block([&](std::uint32_t position) {
        // Key 0 has no chain block, so alternate key 1 uses slot 0.
        const std::uint32_t chain_block = header().alternate_keys[index.key() - 1].chain_block;
        index.require(index.leads_back(chain_block, position, key_of(index)));
      });
    }
  }

 private:
  // These three look at the block that was read last.
  const ElementHeader& header() const { return *record_in<ElementHeader>(ByteView(block_)); }
  ByteView element() const { return ByteView(block_).subspan(sizeof(ElementHeader)); }
  ByteView key_of(const IndexReader& index) const {
    const KeyDefinition& key = queue_.keys[index.key()];
    return element().subspan(key.offset, key.length);
  }

  // Every entry must lead to an element that has its key. Gives, by number, the blocks that were reached.
  std::vector<bool> check_entries(IndexReader& index) {
    // Blocks are numbered from 1, and the additional place lets the number serve as the subscript.
    std::vector<bool> listed(queue_.most_elements + 1);
    index.for_each_element([&](ByteView key, std::uint32_t position) {
      const std::size_t number = position / block_.size();
      // Tests the position before it is used for reading. With blocks of 100 bytes, 300 is block
      // 3, while 250 lies inside a block and 0 is the block without an element.
      index.require(position % block_.size() == 0 && number > 0 && number < listed.size());
      data_.read(position, block_);
      index.require(!header().is_free() && std::ranges::equal(key, key_of(index)));
      listed[number] = true;
    });
    return listed;
  }

  // The visitor finds the element in the shared buffer and must not read another block before it
  // is done with it.
  void for_each_used_block(const std::function<void(std::uint32_t position)>& visit) {
    for (std::uint32_t number = 1; number <= queue_.most_elements; ++number) {
      const auto position = static_cast<std::uint32_t>(number * block_.size());
      data_.read(position, block_);
      if (!header().is_free()) visit(position);
    }
  }

  const QueueDefinition& queue_;
  BlockFile data_;
  std::vector<std::byte> block_;
  std::vector<IndexReader> indexes_;
};

}  // namespace

void verify_copy(const QueueDefinition& queue, Copy copy, const ElementSource& served) {
  Verification(queue, copy).run(served);
}

}  // namespace qel::queues
