/*
 * Opens files and devices by system path and does their reads, writes and syncs on Linux
 * descriptors. A path goes through linux_path() first; when that gives nothing, no system call is
 * made and its errno stands as the reason. Transfers loop until all is done, the file ends or a
 * real error comes. Whether syncs touch the disk hangs on one environment variable, which
 * defer_syncs() sets and sync_deferred() takes away before it brings a directory's files to the
 * disk.
 */
#include "platform/files/file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/files/paths.h"

namespace qel::platform {
namespace {

// Kept in the environment because programs started later inherit it. Only its presence counts, not
// its value.
constexpr const char* deferred_syncs_variable = "QEL_DEFERRED_SYNCS";

int flags_for(OpenMode mode) {
  switch (mode) {
    case OpenMode::read:
      return O_RDONLY;
    case OpenMode::update:
      return O_RDWR;
    case OpenMode::create_new:
      return O_RDWR | O_CREAT | O_EXCL;
    case OpenMode::replace:
      return O_RDWR | O_CREAT | O_TRUNC;
    case OpenMode::append:
      return O_RDWR | O_CREAT | O_APPEND;
  }
  return O_RDONLY;
}

// `write_some` gets what is left and the count already written. An interrupted call is simply
// repeated, and empty data succeed without a call.
template <class Write>
bool write_all(ByteView data, Write write_some) {
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t written = write_some(data.subspan(done), done);
    if (written < 0 && errno != EINTR) return false;
    if (written > 0) done += written;
  }
  return true;
}

// Holds SIGPIPE back for this thread, and drops one that was raised meanwhile.
class NoPipeSignal {
 public:
  NoPipeSignal() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  // The pending signal must be taken before the old mask returns, or it would be delivered at that
  // moment. errno is kept because sigtimedwait() sets it when no signal is pending, and the caller
  // needs the EPIPE of its write.
  ~NoPipeSignal() {
    const int cause = errno;
    const timespec at_once{};
    sigtimedwait(&pipe_, nullptr, &at_once);
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    errno = cause;
  }

 private:
  sigset_t pipe_, previous_;
};

}  // namespace

File File::open(std::string_view system_path, OpenMode mode) {
  const auto path = linux_path(system_path);
  // O_NOCTTY keeps a terminal opened here from becoming the controlling one. A new file is for its
  // owner alone.
  return File(path ? ::open(path->c_str(), flags_for(mode) | O_CLOEXEC | O_NOCTTY, S_IRUSR | S_IWUSR) : -1);
}

File File::open_device(std::string_view system_path) {
  const auto path = linux_path(system_path);
  // With O_NONBLOCK, opening a pipe that has no reader fails at once instead of waiting for one.
  File device(path ? ::open(path->c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) : -1);
  const int descriptor = device.descriptor_.get();
  // The lock belongs to this opening, so a second one is refused even within the same process.
  // Setting the flags to O_APPEND alone then drops O_NONBLOCK, so that later writes wait for room.
  if (device && flock(descriptor, LOCK_EX | LOCK_NB) == 0 && fcntl(descriptor, F_SETFL, O_APPEND) == 0)
    return device;
  return {};
}

// Reading 8 bytes at offset 6 of a 10-byte file gets 4, then 0 at the end, and returns 4.
std::optional<std::size_t> File::read_at(std::uint64_t offset, ByteSpan buffer) const {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t count = pread(descriptor_.get(), buffer.data() + done, buffer.size() - done, offset + done);
    if (count == 0) break;
    if (count < 0 && errno != EINTR) return std::nullopt;
    if (count > 0) done += count;
  }
  return done;
}

bool File::write_at(std::uint64_t offset, ByteView data) const {
  return write_all(data, [&](ByteView rest, std::size_t done) {
    return pwrite(descriptor_.get(), rest.data(), rest.size(), offset + done);
  });
}

bool File::write(ByteView data) const {
  // Needed here and not in write_at(), since pwrite() cannot write to a pipe at all.
  const NoPipeSignal quiet;
  return write_all(
      data, [&](ByteView rest, std::size_t) { return ::write(descriptor_.get(), rest.data(), rest.size()); });
}

// While syncs are deferred this reports success without asking the disk.
bool File::sync() const { return syncs_deferred() || fdatasync(descriptor_.get()) == 0; }

std::optional<std::uint64_t> File::size() const {
  struct stat status {};
  if (fstat(descriptor_.get(), &status) != 0) return std::nullopt;
  return status.st_size;
}

bool File::resize(std::uint64_t size) const {
  return ftruncate(descriptor_.get(), static_cast<off_t>(size)) == 0;
}

bool file_exists(std::string_view system_path) {
  const auto path = linux_path(system_path);
  return path && access(path->c_str(), F_OK) == 0;
}

std::optional<std::string> read_whole_file(std::string_view system_path) {
  const File file = File::open(system_path, OpenMode::read);
  const auto size = file ? file.size() : std::nullopt;
  if (!size) return std::nullopt;
  // The size is taken once: what is appended later is left out, and a file that shrank is cut to
  // the length really read.
  std::string content(*size, '\0');
  const auto length = file.read_at(0, std::as_writable_bytes(std::span(content)));
  if (!length) return std::nullopt;
  content.resize(*length);
  return content;
}

bool remove_file(std::string_view system_path) {
  // Otherwise the Linux file behind the device would be removed.
  if (is_device_path(system_path)) return errno = EACCES, false;
  const auto path = linux_path(system_path);
  return path && unlink(path->c_str()) == 0;
}

bool rename_file(std::string_view from, std::string_view to) {
  if (is_device_path(from) || is_device_path(to)) return errno = EACCES, false;
  const auto source = linux_path(from), target = linux_path(to);
  // The directory is synced after the rename, so false can also mean that the new name is in place
  // but not known to be durable.
  return source && target && std::rename(source->c_str(), target->c_str()) == 0 && sync_directory_of(to);
}

bool sync_directory_of(std::string_view system_path) {
  const auto path = linux_path(system_path);
  if (!path) return false;
  // Up to the last "/": "/srv/node/a.bin" gives "/srv/node/".
  const FileDescriptor directory(::open(path->substr(0, path->rfind('/') + 1).c_str(), O_RDONLY | O_CLOEXEC));
  return directory && (syncs_deferred() || fsync(directory.get()) == 0);
}

bool syncs_deferred() { return std::getenv(deferred_syncs_variable) != nullptr; }

void defer_syncs() { setenv(deferred_syncs_variable, "1", true); }

// Writing is begun for all before the first is waited for.
bool sync_deferred(const std::string& linux_directory) {
  // First of all, so that syncs count again from here on.
  unsetenv(deferred_syncs_variable);
  std::vector<FileDescriptor> files;
  std::error_code failure;
  for (const auto& entry : std::filesystem::directory_iterator(linux_directory, failure)) {
    files.emplace_back(::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC));
    // Length 0 means to the end of the file. The result can be ignored, because the fsync() below
    // reports failures; a file that could not be opened fails there too.
    sync_file_range(files.back().get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  // The directory itself comes last, for the names in it.
  files.emplace_back(::open(linux_directory.c_str(), O_RDONLY | O_CLOEXEC));
  return !failure &&
         std::ranges::all_of(files, [](const FileDescriptor& file) { return fsync(file.get()) == 0; });
}

Stream open_stream(std::string_view system_path, const char* mode) {
  const auto path = linux_path(system_path);
  // The added "e" is glibc's close-on-exec: "rb" becomes "rbe".
  return Stream(path ? std::fopen(path->c_str(), (std::string(mode) + "e").c_str()) : nullptr);
}

}  // namespace qel::platform
