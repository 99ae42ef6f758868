/*
 * Nodes are handed out and taken back by offset. add() takes the head of the chain of returned
 * nodes, or the end of the file when that chain is empty; give_back() puts a whole list in front
 * of the chain. create() comes first, as it opens the file and sets both starting points.
 */
#include "distribution/groups/qeldtr00/snapshot.h"

namespace qel::groups {
namespace {

// The word at the start of the file, before its first node.
constexpr U16 snapshot_mark = 237;

template <class Record>
ByteView bytes_of(const Record& record) {
  return {reinterpret_cast<const std::byte*>(&record), sizeof record};
}

}  // namespace

Result Snapshot::create(std::string_view path) {
  remove();
  path_ = path;
  file_ = platform::File::open(path_, platform::OpenMode::replace);
  if (!file_) return rc::snapshot_not_created;
  if (!file_.write_at(0, bytes_of(snapshot_mark))) return rc::snapshot_not_started;
  end_ = sizeof snapshot_mark;
  free_ = 0;
  return rc::ok;
}

void Snapshot::remove() {
  if (path_.empty()) return;
  file_ = {};
  platform::remove_file(path_);
  path_.clear();
}

Result Snapshot::read(NodeOffset at, SnapshotNode& node) const {
  const ByteSpan bytes(reinterpret_cast<std::byte*>(&node), sizeof node);
  // Offset 0 fails here, so an empty link is never followed into the mark.
  return at != 0 && file_.read_exactly(at, bytes) ? rc::ok : rc::snapshot_not_read;
}

Result Snapshot::write(NodeOffset at, const SnapshotNode& node) const {
  return at != 0 && file_.write_at(at, bytes_of(node)) ? rc::ok : rc::snapshot_not_written;
}

Result Snapshot::add(const TerminatedName& name, NodeOffset& at) {
  at = free_;
  if (at != 0) {
    SnapshotNode given_back;
    if (const Result failure = read(at, given_back)) return failure;
    free_ = given_back.next;
  } else {
    // After the mark's 2 bytes the first node lies at 2, the next at 32.
    at = end_;
    end_ += sizeof(SnapshotNode);
  }
  return write(at, {0, 0, 0, name});
}

Result Snapshot::give_back(const NodeList& list) {
  if (list.first == 0) return rc::ok;
  SnapshotNode last;
  if (const Result failure = read(list.last, last)) return failure;
  // One rewritten node returns the whole list, whose inner links already chain it.
  last.next = free_;
  if (const Result failure = write(list.last, last)) return failure;
  free_ = list.first;
  return rc::ok;
}

}  // namespace qel::groups
