/*
 * Keeps keyed elements in numbered blocks, with a sorted order in memory for each key. A change
 * goes to the indexes first, then through commit to the data file, and only then to blocks_, free_
 * and orders_, so memory follows the disk. Checksums let read tell a finished write from one that
 * was cut off when the file was not closed. The indexes are built from the elements that read has
 * entered, and chain blocks kept in the element headers tie both together.
 */
#include "queues/qeltqr00/keyed_contents.h"

#include <algorithm>

#include "qel/queues.h"
#include "queues/service/serving.h"

namespace qel::queues {
namespace {

// An element that is rewritten first goes into block 0, whose header says where it belongs. So either the old
// or the new one is whole, wherever the writing is cut off.
struct PendingRewrite {
  // The record ends where an element header would, so the element behind it lies in block 0 just
  // as elements lie in other blocks. read counts on that.
  static constexpr std::size_t position = sizeof(FileHeader);

  U32 number;  // 0: none
  // Covers number and element together; a record that was only partly written does not match and
  // is ignored.
  Field<std::uint64_t> checksum;
  Bytes<2> reserved_12;
};
static_assert(PendingRewrite::position + sizeof(PendingRewrite) == sizeof(ElementHeader));

// FNV-1a over the element, with the block number mixed into the start value, so equal elements in
// different blocks give different sums.
std::uint64_t checksum_of(std::uint32_t number, std::string_view element) {
  constexpr std::uint64_t offset_basis = 0xCBF2'9CE4'8422'2325, prime = 0x100'0000'01B3;
  std::uint64_t sum = offset_basis ^ number;
  for (const unsigned char byte : element) sum = (sum ^ byte) * prime;
  return sum;
}

// A disk writes a sector whole or not at all, and so does a process that is killed.
bool within_one_sector(std::size_t position, std::size_t length) {
  constexpr std::size_t sector_size = 512;
  // Position 500 with length 8 ends at 508 and fits; position 508 with length 8 would end at 516
  // and spans two sectors.
  return position % sector_size + length <= sector_size;
}

std::string joined(const auto& head, std::string_view element) {
  return std::string(as_text(bytes_of(head))).append(element);
}

// A block that is being added is sealed with its element's checksum, so that one write and one wait for the
// disk are enough: where the seal does not match, the writing was cut off and the block is still free.
struct NewBlockStart {
  static constexpr std::size_t seal_position = sizeof(U32);

  U32 mark;
  U32 seal;  // 0: none
};

std::uint32_t seal_of(std::uint32_t number, std::string_view element) {
  const std::uint64_t sum = checksum_of(number, element);
  // Folds both halves of the sum into 32 bits. The lowest bit is set so that a seal is never 0,
  // which means that there is none.
  return static_cast<std::uint32_t>(sum ^ (sum >> 32)) | 1;
}

void write_new_block(BlockFile& file, std::uint32_t position, ElementHeader header, std::string_view element,
                     std::uint32_t number) {
  // Only mark and seal must share a sector. The element may span several, since the seal shows
  // whether all of it arrived.
  if (within_one_sector(position, sizeof(NewBlockStart))) {
    // The header is a copy, so the seal does not get into the block kept in memory.
    record_in<NewBlockStart>(writable_bytes_of(header))->seal = seal_of(number, element);
    return file.write(position, text_bytes(joined(header, element)));
  }
  // Mark and seal might not reach the disk together, so the block stays free until its element is there.
  file.write(position + sizeof header, text_bytes(element));
  // Without this wait the mark could reach the disk before the element, and with no seal nothing
  // would show it.
  file.sync();
  file.write(position, bytes_of(header));
}

}  // namespace

std::string KeyedContents::value_of(std::size_t key, std::string_view element) const {
  const KeyDefinition& defined = definition().keys[key];
  // substr throws if it starts behind the end, hence the min. With offset 10 and length 4, 12
  // bytes of data give 2 bytes and then 2 zeros.
  std::string value(element.substr(std::min<std::size_t>(defined.offset, element.size()), defined.length));
  value.resize(defined.length);
  return value;
}

std::string KeyedContents::place_of(std::size_t key, std::string_view element) const {
  // Alternate keys may repeat; key 0 behind them makes the place unique and sorts equal values by
  // key 0.
  return key == 0 ? value_of(0, element) : value_of(key, element) + value_of(0, element);
}

std::size_t KeyedContents::count_equal(std::size_t key, const std::string& value) const {
  // Places with the same value lie side by side, so the count is the length of that run. It is
  // walked one by one.
  const auto first = orders_[key].lower_bound(value);
  const auto last =
      std::find_if(first, orders_[key].end(), [&](const auto& at) { return !at.first.starts_with(value); });
  return static_cast<std::size_t>(std::distance(first, last));
}

std::optional<KeyedContents::Found> KeyedContents::find_from(std::size_t key, const std::string& place,
                                                             bool inclusive) const {
  const auto found = inclusive ? orders_[key].lower_bound(place) : orders_[key].upper_bound(place);
  if (found == orders_[key].end()) return std::nullopt;
  // Both views point into orders_ and blocks_, so they must not be used after a change to the
  // contents.
  return Found{found->first, blocks_[found->second].element};
}

std::optional<std::string_view> KeyedContents::find(const std::string& key_0) const {
  const auto found = orders_[0].find(key_0);
  if (found == orders_[0].end()) return std::nullopt;
  return blocks_[found->second].element;
}

void KeyedContents::add(std::string_view data) {
  Block block{{}, as_element(data)};
  if (find(value_of(0, data))) throw Refusal{rc::key_exists};
  // Block 0 holds no element but counts in blocks_.size(), so the size is the next unused number:
  // 1 for an empty queue.
  const auto number = free_.empty() ? static_cast<std::uint32_t>(blocks_.size()) : free_.back();
  if (number > definition().most_elements) throw Refusal{rc::queue_full};

  const std::uint32_t position = position_of(number);
  prepare();
  guarded([&] {
    // Must come before commit, because list stores the chain blocks in the header that is written
    // there.
    for (std::size_t key = 0; key < indexes_.size(); ++key) list(key, number, block);
    commit([&](BlockFile& file) { write_new_block(file, position, block.header, block.element, number); });
  });
  // Without it an element that is damaged later is reported, and not taken for one that was never added.
  attempt([&] {
    on_each_copy([&](CopyFiles& files) {
      files.data.write(position + NewBlockStart::seal_position, bytes_of(U32()));
    });
  });
  if (!free_.empty()) free_.pop_back();
  enter(number, std::move(block));
}

void KeyedContents::replace(std::string_view data) {
  const std::string element = as_element(data);
  const std::uint32_t number = orders_[0].at(value_of(0, element));
  prepare();
  Block block{blocks_[number].header, element};
  guarded([&] {
    for (std::size_t key = 1; key < indexes_.size(); ++key) {
      // An unchanged alternate key keeps its index entry and chain block. Key 0 is left out of the
      // loop, as it is what found the element.
      if (value_of(key, element) == value_of(key, blocks_[number].element)) continue;
      // unlist still reads the old element and chain block from blocks_; list puts the new ones
      // into block.
      unlist(key, number);
      list(key, number, block);
    }
    const std::string image = joined(block.header, element);
    const std::uint32_t position = position_of(number);
    commit([&](BlockFile& file) {
      if (within_one_sector(position, image.size())) return file.write(position, text_bytes(image));
      file.write(PendingRewrite::position,
                 text_bytes(joined(PendingRewrite{number, checksum_of(number, element)}, element)));
      // The new element must be whole in block 0 before the old one is overwritten.
      file.sync();
      file.write(position, text_bytes(image));
      // The pending record may go only once the block itself is on the disk.
      file.sync();
      file.write(PendingRewrite::position, bytes_of(PendingRewrite{}));
    });
  });
  // leave must come first: enter lists nothing while key 0 is still found.
  leave(number);
  enter(number, std::move(block));
}

void KeyedContents::remove(const std::string& key_0) {
  const std::uint32_t number = orders_[0].at(key_0);
  prepare();
  guarded([&] {
    for (std::size_t key = 0; key < indexes_.size(); ++key) unlist(key, number);
    // The mark alone frees the block; the old element's bytes stay behind it.
    commit([&](BlockFile& file) { file.write(position_of(number), bytes_of(U16(free_mark))); });
  });
  leave(number);
  free_.push_back(number);
}

// The indexes come first: only they can grow, and a full disk must not fail a change that has happened.
void KeyedContents::commit(const std::function<void(BlockFile&)>& write_data) {
  on_each_copy([&](CopyFiles& files) {
    for (std::size_t key = 0; key < indexes_.size(); ++key) indexes_[key].write_changes(files.indexes[key]);
    write_data(files.data);
    files.data.sync();
  });
  // Not inside the loop, since every copy has to get the same changes.
  for (Index& index : indexes_) index.forget_changes();
}

void KeyedContents::list(std::size_t key, std::uint32_t number, Block& block) {
  const std::uint32_t chain_block = indexes_[key].insert(value_of(key, block.element), position_of(number));
  // Kept with the element because unlist hands it back to find the entry. Key 0 has none.
  if (key != 0) block.header.alternate_keys[key - 1].chain_block = chain_block;
}

void KeyedContents::unlist(std::size_t key, std::uint32_t number) {
  const Block& block = blocks_[number];
  indexes_[key].erase(value_of(key, block.element), position_of(number),
                      key == 0 ? 0 : block.header.alternate_keys[key - 1].chain_block.get());
}

void KeyedContents::enter(std::uint32_t number, Block block) {
  // In a damaged file a key can occur twice. The second element keeps its block, for verify to report.
  if (!find(value_of(0, block.element))) {
    for (std::size_t key = 0; key < definition().key_count(); ++key)
      orders_[key][place_of(key, block.element)] = number;
  }
  if (number >= blocks_.size()) blocks_.resize(number + 1);
  blocks_[number] = std::move(block);
}

void KeyedContents::leave(std::uint32_t number) {
  for (std::size_t key = 0; key < definition().key_count(); ++key) {
    orders_[key].erase(place_of(key, blocks_[number].element));
  }
  blocks_[number] = {};
}

void KeyedContents::forget() {
  // Entry 0 stands for block 0, so that real numbers start at 1.
  blocks_.assign(1, {});
  free_.clear();
  orders_ = {};
}

void KeyedContents::read(CopyFiles& files, FileState state) {
  const std::size_t size = position_of(1);
  const std::uint32_t last = definition().most_elements;
  const auto per_batch = static_cast<std::uint32_t>(BatchWriter::batch_size / size);

  PendingRewrite pending = files.data.read<PendingRewrite>(PendingRewrite::position);
  std::string rewritten(definition().element_size, '\0');
  files.data.read(sizeof(ElementHeader), std::as_writable_bytes(std::span(rewritten)));
  // After a proper close no rewrite can be pending, so what is left in block 0 is not used.
  if (state == FileState::closed || pending.checksum != checksum_of(pending.number, rewritten))
    pending.number = 0;

  std::vector<std::byte> batch;
  for (std::uint32_t number = 1; number <= last; ++number) {
    const std::size_t within = (number - 1) % per_batch;
    if (within == 0) {
      // The last batch may be shorter: with 25 blocks and 10 per batch, the one from 21 on holds
      // 5.
      batch.resize(std::min(per_batch, last - number + 1) * size);
      files.data.read(position_of(number), batch);
    }
    const ByteView block = ByteView(batch).subspan(within * size, size);
    ElementHeader header = *record_in<ElementHeader>(block);
    // Takes the seal out of the header, so that the header kept in memory is written again without
    // one.
    const std::uint32_t seal = std::exchange(record_in<NewBlockStart>(writable_bytes_of(header))->seal, 0);
    const std::string_view element = as_text(block.subspan(sizeof header));
    if (header.is_free()) continue;
    // The block itself may be half old and half new; the copy from block 0 replaces it.
    if (number == pending.number) {
      enter(number, {header, rewritten});
    } else if (state == FileState::closed || seal == 0 || seal == seal_of(number, element)) {
      enter(number, {header, std::string(element)});
    }
  }
  // Goes downwards so that back() is the lowest number: with 2 and 4 free, free_ is {4, 2} and add
  // takes 2.
  for (auto number = static_cast<std::uint32_t>(blocks_.size() - 1); number > 0; --number) {
    if (blocks_[number].element.empty()) free_.push_back(number);
  }
}

// The indexes are never read back: making them anew costs no more than the open did, and mends them too.
void KeyedContents::rewrite(bool whole) {
  indexes_.clear();
  for (std::size_t key = 0; key < definition().key_count(); ++key) indexes_.emplace_back(definition(), key);
  std::vector<std::uint32_t> relisted;
  for (const auto& [place, number] : orders_[0]) {
    Block& block = blocks_[number];
    const ElementHeader before = block.header;
    for (std::size_t key = 0; key < indexes_.size(); ++key) list(key, number, block);
    // A header whose chain blocks came out the same need not be written again.
    if (!std::ranges::equal(bytes_of(before), bytes_of(block.header))) relisted.push_back(number);
  }
  commit([&](BlockFile& file) {
    if (whole) return write_all_blocks(file);
    for (const std::uint32_t number : relisted)
      file.write(position_of(number), bytes_of(blocks_[number].header));
  });
}

void KeyedContents::write_all_blocks(BlockFile& data) const {
  std::string free_block(position_of(1), '\0');
  copy_bytes(std::as_writable_bytes(std::span(free_block)), bytes_of(U16(free_mark)));
  BatchWriter writer(data);
  for (std::uint32_t number = 1; number <= definition().most_elements; ++number) {
    // Numbers beyond blocks_ have not been used yet and are written as free blocks too.
    const bool used = number < blocks_.size() && !blocks_[number].element.empty();
    writer.write(position_of(number),
                 text_bytes(used ? joined(blocks_[number].header, blocks_[number].element) : free_block));
  }
  writer.flush();
  data.sync();
  // Cleared only after the sync, when the blocks no longer depend on it.
  data.write(PendingRewrite::position, bytes_of(PendingRewrite{}));
}

}  // namespace qel::queues
