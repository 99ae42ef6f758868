/*
 * Opens the copies of a queue's files that carry no mark and runs work on them. A copy that
 * refuses is marked in the definition and dropped, but not before another copy has done the same
 * work. If the work fails on each copy, the last refusal is thrown, and marks and copies stay as
 * they were.
 */
#include "queues/qeltqr00/disk_copies.h"

#include <algorithm>

#include "qel/queues.h"
#include "queues/service/copying.h"

namespace qel::queues {
namespace {

CopyFiles open_copy(const QueueDefinition& queue, Copy copy) {
  CopyFiles files{copy, BlockFile(path_of(queue, copy, FileRole::data), platform::OpenMode::update)};
  require_length(files.data, shape_of(queue, FileRole::data).bytes());
  for (const FileRole role : roles_of(queue)) {
    if (role != FileRole::data)
      files.indexes.emplace_back(path_of(queue, copy, role), platform::OpenMode::update);
  }
  return files;
}

}  // namespace

DiskCopies::DiskCopies(QueueDefinition& queue) : queue_(queue) {
  Refusal last{rc::queue_files_unusable};
  for (const Copy copy : copies_of(queue)) {
    if (queue.flags.has(definition_mark(copy))) continue;
    try {
      copies_.push_back(open_copy(queue, copy));
    } catch (const Refusal& failure) {
      last = failure;
      failed_.push_back(copy);
    }
  }
  if (copies_.empty() && has_copy(queue, Copy::primary)) throw last;
}

void DiskCopies::run(const Work& work, bool on_all) {
  std::vector<Copy> failed = failed_;
  std::optional<Refusal> last;
  bool succeeded = false;
  for (CopyFiles& files : copies_) {
    try {
      // After one success, `on_first` skips the remaining copies, so they are not tried by it.
      if (on_all || !succeeded) work(files);
      succeeded = true;
    } catch (const Refusal& failure) {
      last = failure;
      failed.push_back(files.copy);
    }
  }
  // With no open copy, `last` is empty and the run ends without a refusal.
  if (last && !succeeded) throw *last;

  for (const Copy copy : failed) {
    queue_.flags.set(definition_mark(copy));
    std::erase_if(copies_, [&](const CopyFiles& files) { return files.copy == copy; });
  }
  failed_.clear();
}

}  // namespace qel::queues
