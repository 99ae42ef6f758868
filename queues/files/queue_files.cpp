/*
 * Works out which files a queue has, where they lie and how large they are, and writes them empty.
 * The copy, the role and the queue's flags decide a path; shape_of decides block size and count,
 * on which new_header, links_fit and format all rely. A new file is one chain of free blocks,
 * except for the index of an unkeyed queue, which is a single blank block. Links are 32-bit
 * offsets, so links_fit has to hold before a file is formatted.
 */
#include "queues/files/queue_files.h"

#include <algorithm>

#include "platform/messages/messages.h"
#include "qel/common.h"
#include "qel/queues/label.h"
#include "qel/segments.h"

namespace qel::queues {
namespace {

constexpr char backup_digit = '_';

// The letters of the extensions are national-language texts.
struct ExtensionLetters {
  std::string first_index = "pr";
  std::string alternate_index = "s";
  std::string data = "dt";
};

// Each message gives its first character, and the five together are cut 2, 1, 2: "prsdt" gives
// "pr", "s" and "dt". If one text is missing or empty, all the defaults are used, never a mixture.
ExtensionLetters load_letters() {
  std::string letters;
  for (std::uint16_t number = label::first_extension_letter; number <= label::last_extension_letter;
       ++number) {
    const std::optional<std::string> text = platform::message_text(message_file::labels, number);
    if (!text || text->empty()) return {};
    letters += text->front();
  }
  return {letters.substr(0, 2), letters.substr(2, 1), letters.substr(3, 2)};
}

// The letters are loaded once, at the first call. An alternate index adds its role's number, which
// is also its key's index: key 2 with digit '0' gives "s20", and data with digit '1' gives "dt1".
std::string compose(std::string_view directory, const Text<8>& file_name, FileRole role, char digit) {
  static const ExtensionLetters letters = load_letters();
  const std::string stem = role == FileRole::data ? letters.data
                           : role == FileRole::first_index
                               ? letters.first_index
                               : letters.alternate_index + std::to_string(static_cast<int>(role));
  return make_path(directory, file_name.view(), stem + digit);
}

// The queue's own directory comes first, then the usual one for that copy, then the node's. The
// view points into the queue or a segment and must not outlive it.
std::string_view directory_of(const QueueDefinition& queue, Copy copy) {
  const bool primary = copy == Copy::primary;
  const Text<32>& own = primary ? queue.primary_directory : queue.alternate_directory;
  if (!own.blank()) return own.view();
  const QueueSegment& defaults = *locate_segment<QueueSegment>();
  const Text<32>& usual = primary ? defaults.primary_directory : defaults.alternate_directory;
  return usual.blank() ? locate_segment<NodeSegment>()->directory.view() : usual.view();
}

bool is_pointer_file(const QueueDefinition& queue, FileRole role) {
  return !queue.keyed() && role != FileRole::data;
}

// Zeros, with a mark in the last byte of each full 512-byte sector: 1100 bytes get marks at 511
// and 1023, and 100 bytes get none.
std::vector<std::byte> blank_block(std::size_t size) {
  constexpr std::byte sector_mark{0x5F};
  constexpr std::size_t sector_size = 512;
  std::vector<std::byte> block(size);
  for (std::size_t end = sector_size; end <= size; end += sector_size) block[end - 1] = sector_mark;
  return block;
}

void write_free_blocks(BlockFile& file, const FileShape& shape, FileHeader header) {
  std::vector<std::byte> block = blank_block(shape.block_size);
  BatchWriter writer(file);
  // Runs through block_count inclusive because block 0 is the header. Three blocks of 512 bytes
  // after the header give the links 512, 1024, 1536 and, in the last block, 0.
  for (std::uint64_t number = 0; number <= shape.block_count; ++number) {
    const std::uint64_t position = shape.block_size * number;
    header.next_free =
        number == shape.block_count ? 0 : static_cast<std::uint32_t>(position + shape.block_size);
    copy_bytes(block, bytes_of(header));
    writer.write(position, block);
  }
  writer.flush();
}

}  // namespace

bool has_copy(const QueueDefinition& queue, Copy copy) {
  return queue.flags.has(copy == Copy::primary ? DefinitionFlag::primary_copy
                                               : DefinitionFlag::alternate_copy);
}

std::vector<Copy> copies_of(const QueueDefinition& queue) {
  std::vector copies{Copy::primary, Copy::alternate};
  std::erase_if(copies, [&](Copy copy) { return !has_copy(queue, copy); });
  return copies;
}

// The first index is listed even for an unkeyed queue, where it is the pointer file.
std::vector<FileRole> roles_of(const QueueDefinition& queue) {
  std::vector roles{FileRole::data, FileRole::first_index};
  for (std::size_t key = 1; key < queue.key_count(); ++key) roles.push_back(index_of_key(key));
  return roles;
}

std::string path_of(const QueueDefinition& queue, Copy copy, FileRole role) {
  // Ordinary primary and alternate copies get 0 and 1, those of a queue with memory_copy 1 and 2,
  // so the two copies of one queue always differ.
  const int digit =
      (queue.flags.has(DefinitionFlag::memory_copy) ? 1 : 0) + (copy == Copy::alternate ? 1 : 0);
  return compose(directory_of(queue, copy), queue.file_name(), role, static_cast<char>('0' + digit));
}

std::string backup_path_of(std::string_view directory, const Text<8>& file_name, FileRole role) {
  return compose(directory, file_name, role, backup_digit);
}

// With 1000 elements and an 8-byte key, a block holds 496 / 12 = 41 entries. That gives 25 leaves,
// 2 middle and 2 top blocks and 1 more, so 30 for the first index; an alternate index adds 1000 /
// 8 + 1 = 126 chain blocks, making 156.
FileShape shape_of(const QueueDefinition& queue, FileRole role) {
  const std::uint64_t elements = queue.most_elements;
  // One 32-bit slot per element and one more, but at least 18 bytes: 10 elements take 44 bytes, 3
  // take 18.
  if (is_pointer_file(queue, role)) return {std::max((elements + 1) * sizeof(U32), smallest_block), 0, 0};
  if (role == FileRole::data) {
    const std::size_t size = queue.element_size;
    return {queue.keyed() ? sizeof(ElementHeader) + size : std::max(size, smallest_block), elements, 0};
  }
  const std::uint64_t entries = IndexBlock::capacity(queue.keys[static_cast<std::size_t>(role)].length);
  const std::uint64_t leaves = elements / entries + 1;
  const std::uint64_t middle = (leaves / entries + 1) * 2;
  const std::uint64_t top = (middle / entries + 1) * 2;
  const std::uint64_t chains = role == FileRole::first_index ? 0 : elements / 8 + 1;
  return {index_block_size, leaves + middle + top + chains + 1, leaves};
}

// Checks every role, since one file that is too large is enough to make its links unusable. The
// narrowing casts in new_header and write_free_blocks count on this limit.
bool links_fit(const QueueDefinition& queue) {
  return std::ranges::all_of(roles_of(queue),
                             [&](FileRole role) { return shape_of(queue, role).bytes() <= INT32_MAX; });
}

FileHeader new_header(const QueueDefinition& queue, FileRole role) {
  const FileShape shape = shape_of(queue, role);
  return {.mark = free_mark,
          .next_free = static_cast<std::uint32_t>(shape.block_size),
          .block_count = static_cast<std::uint32_t>(shape.block_count),
          .format = queue.keyed() ? core_level : std::uint16_t{0},
          .planned_leaves = static_cast<std::uint16_t>(shape.planned_leaves)};
}

void format(BlockFile& file, const QueueDefinition& queue, FileRole role) {
  const FileShape shape = shape_of(queue, role);
  if (is_pointer_file(queue, role)) return file.write(0, blank_block(shape.block_size));
  try {
    write_free_blocks(file, shape, new_header(queue, role));
  } catch (Refusal& failure) {
    // Caught by reference, so the rethrown Refusal carries the new result with its old reason and
    // path.
    failure.result = rc::format_failed;
    throw;
  }
}

void describe_in(QueueStartBlock& block, const QueueDefinition& queue) {
  constexpr std::pair<DefinitionFlag, StartBlockFlag> repeated[] = {
      {DefinitionFlag::primary_marked, StartBlockFlag::primary_marked},
      {DefinitionFlag::alternate_marked, StartBlockFlag::alternate_marked},
      {DefinitionFlag::plain, StartBlockFlag::plain},
      {DefinitionFlag::memory_copy, StartBlockFlag::memory_copy},
      {DefinitionFlag::primary_copy, StartBlockFlag::primary_copy},
      {DefinitionFlag::alternate_copy, StartBlockFlag::alternate_copy},
      {DefinitionFlag::option_40, StartBlockFlag::option_40},
      {DefinitionFlag::option_80, StartBlockFlag::option_80},
      {DefinitionFlag::option_100, StartBlockFlag::option_100},
  };
  // Sets or clears each flag, so an earlier value in the block does not remain.
  for (const auto& [defined, started] : repeated) block.flags.set(started, queue.flags.has(defined));
  block.kind = queue.kind();
  block.name = queue.name;
  block.file_name = queue.file_name();
  block.key_offset = queue.keys[0].offset;
  block.key_length = queue.keys[0].length;
  // Key 0 has fields of its own, so key 1 goes to slot 0. The loop covers unused keys too, which
  // overwrites whatever the block held there.
  for (std::size_t key = 1; key < keys_per_queue; ++key) {
    block.alternate_keys[key - 1] = {queue.keys[key].name, queue.keys[key].offset, queue.keys[key].length};
  }
  block.element_size = queue.element_size;
  std::ranges::copy(queue.entries_per_block, block.entries_per_block);
  block.position = -1;
}

}  // namespace qel::queues
