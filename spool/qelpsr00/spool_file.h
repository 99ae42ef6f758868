// A spool file: pieces of text, each behind its 32-bit length, and a length of 0 at the end.
//
// A file is opened anew for each piece, so that 999 open jobs need no descriptors. A write that fails
// leaves it as it was.
#pragma once

#include "platform/files/file.h"
#include "qel/spool/msg.h"
#include "spool/qelpsr00/job.h"

namespace qel {

namespace spool {

class SpoolFile {
 public:
  // A number that is not three digits names no file, and everything fails.
  explicit SpoolFile(const JobNumber& number);

  const std::string& path() const { return path_; }

  Result create() const;
  Result add_piece(ByteView piece) const;
  // Adds the end, and returns when all of it is on the disk.
  Result close() const;
  bool remove() const;

 private:
  std::string path_;
};

class PieceReader {
 public:
  PieceReader(const SpoolFile& file, std::uint32_t largest_piece);

  bool is_open() const { return static_cast<bool>(file_); }

  // Goes to the first piece.
  Result rewind();
  // True when no piece follows the one last read.
  bool at_end() const { return next_length_ == 0; }
  // A piece that the end of the file cuts short comes out empty, and is the last.
  Result read(std::vector<std::byte>& piece);

 private:
  std::optional<std::size_t> read_length();

  platform::File file_;
  std::uint32_t largest_piece_;
  std::uint64_t offset_ = 0;
  U32 next_length_;
};

}  // namespace spool
}  // namespace qel
