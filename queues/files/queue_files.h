// The files of a queue: which there are, where they lie, how large they are and how a new one looks.
#pragma once

#include <vector>

#include "queues/files/block_file.h"
#include "queues/files/blocks.h"

namespace qel::queues {

enum class Copy { primary, alternate };

constexpr Copy other_than(Copy copy) { return copy == Copy::primary ? Copy::alternate : Copy::primary; }

// The bits that say that a copy is out of date.
constexpr DefinitionFlag definition_mark(Copy copy) {
  return copy == Copy::primary ? DefinitionFlag::primary_marked : DefinitionFlag::alternate_marked;
}
constexpr StartBlockFlag start_block_mark(Copy copy) {
  return copy == Copy::primary ? StartBlockFlag::primary_marked : StartBlockFlag::alternate_marked;
}

bool has_copy(const QueueDefinition& queue, Copy copy);
std::vector<Copy> copies_of(const QueueDefinition& queue);

// One file of a copy. A plain queue's pointer file stands in place of the index of key 0.
enum class FileRole : int { data = -1, first_index = 0 };
constexpr FileRole index_of_key(std::size_t key) { return FileRole(key); }

// The data file comes first.
std::vector<FileRole> roles_of(const QueueDefinition& queue);

std::string path_of(const QueueDefinition& queue, Copy copy, FileRole role);
std::string backup_path_of(std::string_view directory, const Text<8>& file_name, FileRole role);

// A new file. An index may grow beyond this; the others never do.
struct FileShape {
  std::uint64_t block_size;
  std::uint64_t block_count;  // not counting the header
  std::uint64_t planned_leaves;

  std::uint64_t bytes() const { return block_size * (block_count + 1); }
};
FileShape shape_of(const QueueDefinition& queue, FileRole role);

// False when a link in one of the queue's files would need more than 31 bits.
bool links_fit(const QueueDefinition& queue);

FileHeader new_header(const QueueDefinition& queue, FileRole role);
// Gives the file the content of an empty queue's.
void format(BlockFile& file, const QueueDefinition& queue, FileRole role);

// Fills in what the start block repeats of the definition.
void describe_in(QueueStartBlock& block, const QueueDefinition& queue);

}  // namespace qel::queues
