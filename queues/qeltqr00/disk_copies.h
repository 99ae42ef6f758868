// The disk copies of an open queue that are up to date. One that fails is dropped and marked, as long as
// another serves on; the last one is never given up, so that what it holds stays readable.
#pragma once

#include <functional>

#include "queues/files/queue_files.h"

namespace qel::queues {

struct CopyFiles {
  Copy copy;
  BlockFile data;
  std::vector<BlockFile> indexes;  // by key; for a plain queue, the pointer file
};

class DiskCopies {
 public:
  using Work = std::function<void(CopyFiles&)>;

  // Marks are set in `queue`, which must outlive this object; storing them is the caller's.
  explicit DiskCopies(QueueDefinition& queue);

  bool empty() const { return copies_.empty(); }

  // Both throw the last failure when the work succeeds on no copy.
  void on_first(const Work& work) { run(work, false); }
  void on_each(const Work& work) { run(work, true); }

 private:
  void run(const Work& work, bool on_all);

  QueueDefinition& queue_;
  std::vector<CopyFiles> copies_;
  // Could not be opened, and is marked once the other has proved readable.
  std::vector<Copy> failed_;
};

}  // namespace qel::queues
