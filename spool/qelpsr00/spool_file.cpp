/*
 * Appends length-prefixed pieces to a spool file and reads them back in order. The reader is
 * always one length ahead: rewind() fetches the first, and each read() takes its piece and then
 * fetches the next. That is how the end is known before another read, and why rewind() has to come
 * first.
 */
#include "spool/qelpsr00/spool_file.h"

#include "qel/common.h"
#include "qel/segments.h"

namespace qel::spool {
namespace {

using platform::File;
using platform::OpenMode;

// The old size is both the place to write and the size to go back to. With "ab" in the file, "c"
// has its length at 6 and its text at 10; a failure cuts the file to 6 again.
Result append(const std::string& path, ByteView piece, bool last) {
  const File file = File::open(path, OpenMode::update);
  const auto end = file ? file.size() : std::nullopt;
  if (!end) return rc::file_write_failed;
  const U32 length = static_cast<std::uint32_t>(piece.size());
  Result result = rc::ok;
  if (!file.write_at(*end, bytes_of(length)) || !file.write_at(*end + sizeof length, piece)) {
    result = rc::file_write_failed;
  } else if (last && !(file.sync() && platform::sync_directory_of(path))) {
    result = rc::file_close_failed;
  }
  if (result != rc::ok) file.resize(*end);
  return result;
}

}  // namespace

SpoolFile::SpoolFile(const JobNumber& number) {
  const NodeSegment* node = locate_segment<NodeSegment>();
  if (node && value_of(number) != 0)
    path_ = make_path(node->directory.view(), "qelps" + number.str() + ".vqf");
}

Result SpoolFile::create() const {
  return File::open(path_, OpenMode::replace) ? rc::ok : rc::file_open_failed;
}

Result SpoolFile::add_piece(ByteView piece) const {
  // Written out, an empty piece would be a length of 0, which the reader takes for the end.
  return piece.empty() ? rc::ok : append(path_, piece, false);
}

Result SpoolFile::close() const { return append(path_, {}, true); }

bool SpoolFile::remove() const { return platform::remove_file(path_); }

PieceReader::PieceReader(const SpoolFile& file, std::uint32_t largest_piece)
    : file_(File::open(file.path(), OpenMode::read)), largest_piece_(largest_piece) {}

Result PieceReader::rewind() {
  offset_ = 0;
  return read_length() == sizeof next_length_ ? rc::ok : msg::spool_file_unreadable;
}

Result PieceReader::read(std::vector<std::byte>& piece) {
  piece.clear();
  const auto size = file_.size();
  if (!size) return msg::spool_file_unreadable;
  // The offset is already behind the length. In a file of 11 bytes, a length of 2 read at 6 gives
  // 10 + 2 > 11, so the piece is cut short.
  if (offset_ + next_length_ > *size) {
    next_length_ = 0;
    return rc::ok;
  }
  // Checked before the resize, so that a damaged length does not decide how much memory is taken.
  if (next_length_ > largest_piece_) return msg::spool_file_unreadable;
  piece.resize(next_length_);
  if (!file_.read_exactly(offset_, piece)) return msg::spool_file_unreadable;
  offset_ += piece.size();
  return read_length() ? rc::ok : msg::spool_file_unreadable;
}

// A length that is not all there counts as the end.
std::optional<std::size_t> PieceReader::read_length() {
  const auto count = file_.read_at(offset_, writable_bytes_of(next_length_));
  if (count != sizeof next_length_) next_length_ = 0;
  offset_ += sizeof next_length_;
  return count;
}

}  // namespace qel::spool
