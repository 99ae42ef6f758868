// The elements of an open queue. They are all in memory, and each change is on every disk copy that is up
// to date before it counts. A change that throws has not happened.
//
// Whatever can be derived from the elements (indexes, the second copy) is written without waiting for the
// disk: the data file's header says `changing` meanwhile, and the next open then writes all of it anew.
#pragma once

#include "queues/qeltqr00/disk_copies.h"

namespace qel::queues {

class Contents {
 public:
  explicit Contents(const QueueDefinition& queue) : queue_(queue), copies_(queue_) {}
  Contents(const Contents&) = delete;
  Contents& operator=(const Contents&) = delete;
  virtual ~Contents() = default;

  // With the marks that have been set since it was opened.
  const QueueDefinition& definition() const { return queue_; }
  virtual std::size_t count() const = 0;

  void load();
  void clear();
  // Leaves the files as a backup expects them, as far as the disk allows.
  void put_away();

 protected:
  // Call before working out a change.
  void prepare();
  // `change` may have worked on what is derived from the elements: after a failure that is made anew.
  void guarded(const std::function<void()>& change);
  void on_each_copy(const DiskCopies::Work& work) { copies_.on_each(work); }

  // The data as they are stored: filled with zero bytes to the size of an element.
  std::string as_element(std::string_view data) const;
  std::uint32_t position_of(std::uint32_t number) const { return number * block_size_; }

 private:
  enum class Files { as_opened, in_step, stale };

  virtual void forget() = 0;
  virtual void read(CopyFiles& files, FileState state) = 0;
  // Writes what is derived from the elements and, if `whole`, those too.
  virtual void rewrite(bool whole) = 0;

  void set_state(FileState state);
  void try_to_prepare();

  QueueDefinition queue_;
  std::uint32_t block_size_ = static_cast<std::uint32_t>(shape_of(queue_, FileRole::data).block_size);
  DiskCopies copies_;
  Files files_ = Files::as_opened;
};

}  // namespace qel::queues
