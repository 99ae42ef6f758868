/*
 * Keeps a plain queue as entries in numbered blocks and a list of block numbers that gives their
 * order. A change is prepared on a copy of that list, written to the files, and only then taken
 * over in memory. Entry data reach the disk before the pointers that name them, so a cut-off
 * insert leaves the former queue in force.
 */
#include "queues/qeltqr00/plain_contents.h"

#include <algorithm>

#include "qel/queues.h"

namespace qel::queues {
namespace {

U32 count_of(const std::vector<U32>& order) { return static_cast<std::uint32_t>(order.size()); }

}  // namespace

void PlainContents::insert(std::size_t position, std::string_view data) {
  std::string entry = as_element(data);
  if (count() >= definition().most_elements) throw Refusal{rc::queue_full};
  // Entry 0 is skipped because block numbers start at 1. The count check above means that a free
  // one is found.
  const auto free = std::find(entries_.begin() + 1, entries_.end(), std::string_view());
  const U32 number = static_cast<std::uint32_t>(free - entries_.begin());
  Order order = order_;
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(position), number);

  prepare();
  guarded([&] {
    on_each_copy([&](CopyFiles& files) {
      files.data.write(position_of(number), text_bytes(entry));
      files.data.sync();
      // In the middle the numbers behind would have to move, so the whole list is replaced. At the
      // end the two small writes below do.
      if (position != count()) return replace_pointers(files, order);
      BlockFile& pointers = files.indexes.front();
      // The count fills slot 0, so with 3 entries before, the new number goes to slot 4, at byte
      // 16.
      pointers.write(order.size() * sizeof number, bytes_of(number));
      pointers.sync();
      // Until the count is raised the new number lies behind the end of the list and is not read.
      pointers.write(0, bytes_of(count_of(order)));
      pointers.sync();
    });
  });
  *free = std::move(entry);
  order_ = std::move(order);
}

void PlainContents::remove(std::size_t position) {
  Order order = order_;
  order.erase(order.begin() + static_cast<std::ptrdiff_t>(position));
  prepare();
  guarded([&] { on_each_copy([&](CopyFiles& files) { replace_pointers(files, order); }); });
  // Needs the old order_, which still names the removed entry's block.
  entries_[order_[position]].clear();
  order_ = std::move(order);
}

void PlainContents::replace_pointers(CopyFiles& files, const Order& order) const {
  // Full size from the start, with zeros behind the last number.
  std::vector<std::byte> image(shape_of(definition(), FileRole::first_index).bytes());
  copy_bytes(image, bytes_of(count_of(order)));
  copy_bytes(ByteSpan(image).subspan(sizeof(U32)), std::as_bytes(std::span(order)));
  Replacement replacement(files.indexes.front().path());
  replacement.file().write(0, image);
  replacement.file().sync();
  replacement.commit();
  // The path now leads to the new file, so later writes must go through its handle and not the old
  // one.
  files.indexes.front() = std::move(replacement.file());
}

void PlainContents::forget() {
  order_.clear();
  // One more than the most elements, so that block numbers serve as indexes. read needs this size
  // for its range checks.
  entries_.assign(definition().most_elements + 1, {});
}

void PlainContents::read(CopyFiles& files, FileState) {
  const BlockFile& pointers = files.indexes.front();
  const Refusal damaged{.result = rc::read_error, .path = pointers.path()};
  const std::uint32_t count = pointers.read<U32>(0);
  if (count >= entries_.size()) throw damaged;
  order_.resize(count);
  pointers.read(sizeof(U32), std::as_writable_bytes(std::span(order_)));
  for (const std::uint32_t number : order_) {
    // An entry that is already filled means that the list names its block twice.
    if (number == 0 || number >= entries_.size() || !entries_[number].empty()) throw damaged;
    entries_[number].resize(definition().element_size);
    files.data.read(position_of(number), std::as_writable_bytes(std::span(entries_[number])));
  }
}

void PlainContents::rewrite(bool whole) {
  if (!whole) return;
  on_each_copy([&](CopyFiles& files) {
    for (const std::uint32_t number : order_)
      files.data.write(position_of(number), text_bytes(entries_[number]));
    files.data.sync();
    // Last, so that the list refers to blocks that are already written.
    replace_pointers(files, order_);
  });
}

}  // namespace qel::queues
