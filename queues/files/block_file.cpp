/*
 * Turns failed file operations into a thrown Refusal, gathers adjoining writes, and replaces a
 * file by writing beside it and renaming.
 */
#include "queues/files/block_file.h"

#include <cerrno>

namespace qel::queues {
namespace {

// The default argument reads errno at the call, so nothing that may change errno can come between
// the failed operation and this.
[[noreturn]] void fail(Result result, const std::string& path, int error = errno) {
  throw Refusal{.result = result, .reason = static_cast<std::uint16_t>(error), .path = path};
}

}  // namespace

BlockFile::BlockFile(std::string reported_path, const std::string& path, platform::OpenMode mode)
    : path_(std::move(reported_path)), file_(platform::File::open(path, mode)) {
  if (!file_) fail(errno == EEXIST ? rc::queue_file_exists : rc::open_error, path_);
}

std::uint64_t BlockFile::size() const {
  const std::optional<std::uint64_t> size = file_.size();
  if (!size) fail(rc::seek_error, path_);
  return *size;
}

void BlockFile::read(std::uint64_t position, ByteSpan target) const {
  const std::optional<std::size_t> count = file_.read_at(position, target);
  // A short read is no system error, so its reason is 0.
  if (count != target.size()) fail(rc::read_error, path_, count ? 0 : errno);
}

void BlockFile::write(std::uint64_t position, ByteView source) {
  if (!file_.write_at(position, source)) fail(rc::write_error, path_);
}

void BlockFile::sync() {
  if (!file_.sync()) fail(rc::write_error, path_);
}

void BatchWriter::write(std::uint64_t position, ByteView source) {
  // Checked before adding: with 1000-byte blocks, the 264th write flushes the 263000 bytes
  // gathered so far.
  if (position != start_ + batch_.size() || batch_.size() >= batch_size) {
    flush();
    start_ = position;
  }
  batch_.insert(batch_.end(), source.begin(), source.end());
}

void BatchWriter::flush() {
  file_.write(start_, batch_);
  batch_.clear();
}

Replacement::Replacement(const std::string& path)
    : temporary_(path + ".new"), file_(path, temporary_, platform::OpenMode::replace) {}

Replacement::~Replacement() {
  if (!temporary_.empty()) platform::remove_file(temporary_);
}

void Replacement::commit() {
  if (!platform::rename_file(temporary_, file_.path())) fail(rc::open_error, file_.path());
  // An empty name tells the destructor that there is nothing left to remove.
  temporary_.clear();
}

}  // namespace qel::queues
