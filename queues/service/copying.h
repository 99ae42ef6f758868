// Copying the files of a queue as one set: between its two copies, and to and from a backup.
#pragma once

#include <functional>

#include "queues/files/queue_files.h"

namespace qel::queues {

struct FileSet {
  std::function<std::string(FileRole)> path;
  // In a backup the data file begins with the queue's definition.
  bool is_backup = false;
};

FileSet files_of_copy(const QueueDefinition& queue, Copy copy);
FileSet files_of_backup(const QueueDefinition& queue, std::string_view directory);

// Throws rc::read_error unless the file holds `bytes`.
void require_length(const BlockFile& file, std::uint64_t bytes);

// No file of `target` is touched before the whole set has been read and written.
void copy_files(const QueueDefinition& queue, const FileSet& source, const FileSet& target);

}  // namespace qel::queues
