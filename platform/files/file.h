// Files and devices by system path (see paths.h). A call that fails leaves the reason in errno.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>

#include "platform/core/file_descriptor.h"
#include "qel/fields.h"

namespace qel::platform {

enum class OpenMode {
  read,
  update,      // read and write a file that exists
  create_new,  // fails with EEXIST when there is one
  replace,     // create, or empty the one that is there
  append,      // create if need be, and write at the end
};

class File {
 public:
  File() = default;
  static File open(std::string_view system_path, OpenMode mode);
  // For writing at its end, and for this holder alone. It must exist, and a pipe must have a reader.
  static File open_device(std::string_view system_path);

  explicit operator bool() const { return static_cast<bool>(descriptor_); }

  // The count of bytes read, which is short only at the end of the file; nothing on a failure.
  std::optional<std::size_t> read_at(std::uint64_t offset, ByteSpan buffer) const;
  bool read_exactly(std::uint64_t offset, ByteSpan buffer) const {
    return read_at(offset, buffer) == buffer.size();
  }
  // Both write all of `data` or fail. A broken pipe is a failure and not a signal.
  bool write_at(std::uint64_t offset, ByteView data) const;
  bool write(ByteView data) const;

  // Returns when the data are on the disk.
  bool sync() const;
  std::optional<std::uint64_t> size() const;
  bool resize(std::uint64_t size) const;

 private:
  explicit File(int descriptor) : descriptor_(descriptor) {}

  FileDescriptor descriptor_;
};

bool file_exists(std::string_view system_path);
std::optional<std::string> read_whole_file(std::string_view system_path);
bool remove_file(std::string_view system_path);
// Replaces `to` in one step, durably.
bool rename_file(std::string_view from, std::string_view to);
// Makes the file's name durable, after it was created or removed.
bool sync_directory_of(std::string_view system_path);

// For making a node, which is of no use until it is whole: between these two calls this process, and those
// that it starts, do not wait for the disk. The second brings the files of a directory there.
void defer_syncs();
bool sync_deferred(const std::string& linux_directory);
bool syncs_deferred();

struct CloseStream {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, CloseStream>;

// As fopen().
Stream open_stream(std::string_view system_path, const char* mode);

}  // namespace qel::platform
