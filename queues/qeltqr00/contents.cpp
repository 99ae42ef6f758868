/*
 * Tracks whether an open queue's files are as they were opened, in step with the elements, or
 * stale. Loading takes the elements from the first copy that can be read; preparing marks the
 * copies as changing around the rewrite, and putting away marks them closed at the end. A guarded
 * change that throws leaves the files stale, so the next preparation writes everything anew.
 */
#include "queues/qeltqr00/contents.h"

#include "qel/queues.h"
#include "queues/service/serving.h"

namespace qel::queues {
namespace {

constexpr std::size_t state_position = offsetof(FileHeader, state);

void write_state(CopyFiles& files, FileState state) {
  files.data.write(state_position, bytes_of(Field<FileState>(state)));
}

FileState state_of(const CopyFiles& files) { return files.data.read<Field<FileState>>(state_position); }

}  // namespace

void Contents::load() {
  copies_.on_first([&](CopyFiles& files) {
    // A copy that failed halfway may have left elements behind, which must not mix with those of
    // the next copy.
    forget();
    const FileState state = state_of(files);
    if (state != FileState::emptying) read(files, state);
  });
  copies_.on_each([&](CopyFiles& files) {
    if (state_of(files) != FileState::closed) files_ = Files::stale;
  });
  if (files_ == Files::stale) try_to_prepare();
}

void Contents::clear() {
  // Throws before anything is forgotten, so a failure keeps the elements in memory.
  guarded([&] { set_state(FileState::emptying); });
  forget();
  files_ = Files::stale;
  try_to_prepare();
}

void Contents::put_away() {
  if (files_ == Files::as_opened) return;
  attempt([&] {
    prepare();
    copies_.on_each([](CopyFiles& files) {
      // Blocks reach the disk before `closed` does; otherwise a crash between could pass off old
      // blocks as complete.
      for (BlockFile& index : files.indexes) index.sync();
      files.data.sync();
      write_state(files, FileState::closed);
    });
    files_ = Files::as_opened;
  });
}

void Contents::prepare() {
  if (files_ == Files::in_step) return;
  const bool whole = files_ == Files::stale;
  guarded([&] {
    if (!whole) set_state(FileState::changing);
    rewrite(whole);
    // Only now, since it may take the place of `emptying`.
    if (whole) set_state(FileState::changing);
  });
  files_ = Files::in_step;
}

void Contents::guarded(const std::function<void()>& change) {
  const Files before = std::exchange(files_, Files::stale);
  change();
  files_ = before;
}

// On a full disk the queue must still be readable; the next change tries again.
void Contents::try_to_prepare() {
  attempt([&] { prepare(); });
}

void Contents::set_state(FileState state) {
  copies_.on_each([&](CopyFiles& files) {
    write_state(files, state);
    files.data.sync();
  });
}

std::string Contents::as_element(std::string_view data) const {
  if (data.size() > queue_.element_size) throw Refusal{rc::buffer_too_small};
  std::string element(data);
  element.resize(queue_.element_size);
  return element;
}

}  // namespace qel::queues
