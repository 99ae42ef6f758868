// A file that is read and written by position. Every failure is thrown as
// a Refusal with the path and the error number.
#pragma once

#include <vector>

#include "platform/files/file.h"
#include "qel/queue_setup.h"
#include "qel/refusal.h"

namespace qel::queues {

class BlockFile {
 public:
  // Making a new file gives rc::queue_file_exists when there is one.
  explicit BlockFile(const std::string& path, platform::OpenMode mode = platform::OpenMode::read)
      : BlockFile(path, path, mode) {}

  const std::string& path() const { return path_; }
  std::uint64_t size() const;

  // rc::read_error also when the file ends too early.
  void read(std::uint64_t position, ByteSpan target) const;
  template <class Record>
  Record read(std::uint64_t position) const {
    Record record;
    read(position, writable_bytes_of(record));
    return record;
  }
  void write(std::uint64_t position, ByteView source);
  // Returns once what was written is on the disk.
  void sync();

 private:
  friend class Replacement;
  BlockFile(std::string reported_path, const std::string& path, platform::OpenMode mode);

  std::string path_;
  platform::File file_;
};

// Gathers writes that follow one another into few large ones. What has not been flushed is not written.
class BatchWriter {
 public:
  static constexpr std::size_t batch_size = 256 * 1024;

  explicit BatchWriter(BlockFile& file) : file_(file) {}

  void write(std::uint64_t position, ByteView source);
  void flush();

 private:
  BlockFile& file_;
  std::uint64_t start_ = 0;
  std::vector<std::byte> batch_;
};

// A new content for a path. What is there stays untouched until commit(), and for good without it.
class Replacement {
 public:
  explicit Replacement(const std::string& path);
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement();

  BlockFile& file() { return file_; }
  // Sync the file first.
  void commit();

 private:
  std::string temporary_;
  BlockFile file_;
};

}  // namespace qel::queues
