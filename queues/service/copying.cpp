#include "queues/service/copying.h"

#include <algorithm>
#include <list>

namespace qel::queues {
namespace {

std::uint64_t start_in(const FileSet& set, FileRole role) {
  return set.is_backup && role == FileRole::data ? sizeof(QueueDefinition) : 0;
}

void copy_range(const BlockFile& source, std::uint64_t from, BlockFile& target, std::uint64_t to,
                std::uint64_t length) {
  std::vector<std::byte> buffer(BatchWriter::batch_size);
  for (std::uint64_t done = 0; done < length; done += buffer.size()) {
    const ByteSpan piece = ByteSpan(buffer).first(std::min<std::uint64_t>(buffer.size(), length - done));
    source.read(from + done, piece);
    target.write(to + done, piece);
  }
}

}  // namespace

FileSet files_of_copy(const QueueDefinition& queue, Copy copy) {
  return {[queue, copy](FileRole role) { return path_of(queue, copy, role); }};
}

FileSet files_of_backup(const QueueDefinition& queue, std::string_view directory) {
  return {[name = queue.file_name(), directory = std::string(directory)](FileRole role) {
            return backup_path_of(directory, name, role);
          },
          true};
}

void require_length(const BlockFile& file, std::uint64_t bytes) {
  if (file.size() < bytes) throw Refusal{.result = rc::read_error, .path = file.path()};
}

void copy_files(const QueueDefinition& queue, const FileSet& source, const FileSet& target) {
  std::list<Replacement> replacements;
  for (const FileRole role : roles_of(queue)) {
    const BlockFile original(source.path(role));
    const std::uint64_t from = start_in(source, role), to = start_in(target, role);
    const std::uint64_t least = shape_of(queue, role).bytes();
    require_length(original, from + least);

    BlockFile& copy = replacements.emplace_back(target.path(role)).file();
    if (to != 0) copy.write(0, bytes_of(queue));
    copy_range(original, from, copy, to, role == FileRole::data ? least : original.size());
    copy.sync();
  }
  for (Replacement& replacement : replacements) replacement.commit();
}

}  // namespace qel::queues
