/*
 * Gives out memory segments that are addressed by 16-bit selectors, private ones and ones that
 * processes share by name. Each process reserves one range of 64 KiB windows, and a segment is
 * shared memory mapped over one of them, so the selector follows from the window's address. A
 * named segment is a file under /dev/shm with a trailer that tells who made it. The exported calls
 * hold the table's mutex from the search for a window until it is marked or released, since the
 * table's own methods do not lock.
 */
#include "platform/segments/segments.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/core/file_descriptor.h"
#include "platform/core/node.h"
#include "platform/messages/messages.h"
#include "qel/far.h"

namespace qel {
namespace {

using platform::FileDescriptor;

constexpr std::size_t window_size = 0x1'0000;
// A process can hold 64 segments at a time, which take 64 * 64 KiB = 4 MiB of address space.
constexpr std::size_t window_count = 64;
constexpr std::string_view shared_prefix = "\\SHAREMEM\\";
constexpr std::size_t longest_name = 64;

// Behind the part of a named segment that callers see: who made it, so that a dead owner's leftover can be
// replaced.
struct Trailer {
  pid_t owner;
  std::uint32_t size;
};
// The trailer lies at the same place whatever the segment's size, just past the most that map() is
// asked to show, so a program cannot reach it through its selector.
const std::size_t trailer_offset = window_size;

struct Window {
  bool in_use = false;
  bool owner = false;
  std::string path;  // of a named segment
  dev_t device = 0;
  ino_t inode = 0;
};

// The range of windows and what each holds. Never destroyed: other threads may free while the process ends.
class Windows {
 public:
  // Reserves the range on first use. The window found is not marked here: the caller sets in_use
  // after the mapping has succeeded, so a failed allocation leaves the window to be found again.
  std::optional<std::size_t> free_window() {
    if (!base_ && !reserve()) return std::nullopt;
    for (std::size_t index = 0; index < window_count; ++index) {
      if (!windows_[index].in_use) return index;
    }
    return std::nullopt;
  }

  std::byte* address(std::size_t index) const { return base_ + index * window_size; }
  Window& operator[](std::size_t index) { return windows_[index]; }

  // Turns a selector back into its window. An address outside the range or a window not in use
  // gives nothing, so freeing a segment a second time is refused as long as its window has not
  // been given out again.
  std::optional<std::size_t> index_of(Selector selector) const {
    if (!base_ || selector == 0) return std::nullopt;
    auto* address = static_cast<std::byte*>(Far<void>::from_value(std::uint32_t{selector} << 16).get());
    if (address < base_ || address >= base_ + window_count * window_size) return std::nullopt;
    const auto index = static_cast<std::size_t>(address - base_) / window_size;
    return windows_[index].in_use ? std::optional(index) : std::nullopt;
  }

  // Unnamed segments have an empty path and cannot match, since the paths that path_of() makes
  // begin with a slash.
  std::optional<std::size_t> named(std::string_view path) const {
    for (std::size_t index = 0; index < window_count; ++index) {
      if (windows_[index].in_use && windows_[index].path == path) return index;
    }
    return std::nullopt;
  }

  Selector selector_of(std::size_t index) const {
    return static_cast<Selector>(Far<void>(address(index)).value() >> 16);
  }

  // Maps the descriptor's first `size` bytes into the window, in place of what was there.
  bool map(std::size_t index, int descriptor, std::size_t size) {
    void* mapped = mmap(address(index), size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, descriptor, 0);
    if (mapped == MAP_FAILED) return false;
    if (size < window_size) {
      mmap(address(index) + size, window_size - size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
           0);
    }
    return true;
  }

  // Lays an inaccessible mapping over the window instead of unmapping it. With munmap the system
  // could place other memory there, which a later map() would overwrite because of MAP_FIXED.
  void release(std::size_t index) {
    mmap(address(index), window_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1,
         0);
    windows_[index] = {};
  }

  std::mutex mutex;

 private:
  bool reserve() {
    // One window more than is used, because the start is rounded up to a multiple of 64 KiB:
    // 0x12345000 becomes 0x12350000. That skips less than one window, so 64 whole ones still fit.
    const std::size_t length = (window_count + 1) * window_size;
    void* range = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED) return false;
    const auto start = reinterpret_cast<std::uintptr_t>(range);
    base_ = reinterpret_cast<std::byte*>((start + window_size - 1) & ~(window_size - 1));
    return true;
  }

  std::byte* base_ = nullptr;
  std::array<Window, window_count> windows_;
};

Windows& windows() {
  static auto* table = new Windows;
  return *table;
}

// A 16-bit size cannot express 65536, so 0 stands for a full window.
std::size_t size_of(std::uint16_t size) { return size == 0 ? window_size : size; }

std::string prefix_for(const std::string& node_directory) {
  const std::string run = platform::run_directory(node_directory);
  std::string prefix = run.substr(run.find("qel-"));
  std::replace(prefix.begin(), prefix.end(), '/', '-');
  // The dash at the end keeps a node whose part ends in 1 from matching the files of one that ends
  // in 12.
  return "/" + prefix + "-";
}

// The name under /dev/shm, or nothing for a name that is not a shared-memory name or no node.
std::optional<std::string> path_of(const char* name) {
  const char* node_directory = std::getenv(platform::node_variable);
  if (!name || !node_directory) return std::nullopt;
  // Looks at 65 characters at most, enough to see that a name is too long without reading on to
  // its end.
  const std::string_view given(name, strnlen(name, longest_name + 1));
  // The prefix has 10 characters, so 1 to 54 may follow it.
  if (given.size() > longest_name || given.size() <= shared_prefix.size()) return std::nullopt;
  std::string path;
  for (std::size_t index = 0; index < given.size(); ++index) {
    const char c = given[index];
    if (index < shared_prefix.size()) {
      if (std::toupper(static_cast<unsigned char>(c)) != shared_prefix[index]) return std::nullopt;
      continue;
    }
    // What follows the prefix becomes part of a single file name, so separators, blanks and
    // control characters are refused. Letters are raised to upper case, so "\sharemem\abc" and
    // "\SHAREMEM\ABC" are one segment.
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) <= ' ') return std::nullopt;
    path += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return prefix_for(node_directory) + path;
}

bool owner_alive(int descriptor) {
  Trailer trailer{};
  if (pread(descriptor, &trailer, sizeof trailer, trailer_offset) != sizeof trailer) return false;
  // Signal 0 sends nothing and just asks whether the process exists; EPERM means that it does but
  // belongs to another user. The test for a positive number matters because kill takes 0 and
  // negative numbers as process groups.
  return trailer.owner > 0 && (kill(trailer.owner, 0) == 0 || errno == EPERM);
}

Result take_window(std::size_t& index) {
  const std::optional<std::size_t> found = windows().free_window();
  if (!found) return dos_rc::not_enough_memory;
  index = *found;
  return rc::ok;
}

}  // namespace

void* segment_address(Selector selector) noexcept {
  return Far<void>::from_value(std::uint32_t{selector} << 16).get();
}

extern "C" Result DosAllocSeg(std::uint16_t size, Selector* selector, std::uint16_t /*flags*/) noexcept {
  if (!selector) return dos_rc::invalid_parameter;
  std::scoped_lock lock(windows().mutex);
  std::size_t index = 0;
  if (const Result failure = take_window(index)) return failure;
  // Shared memory of its own, so that it can be given to another process.
  FileDescriptor memory(memfd_create("qel-segment", MFD_CLOEXEC));
  // Growing the empty file fills it with zeros, so a new segment starts out zeroed.
  if (!memory || ftruncate(memory.get(), static_cast<off_t>(size_of(size))) != 0 ||
      !windows().map(index, memory.get(), size_of(size))) {
    return dos_rc::not_enough_memory;
  }
  windows()[index] = {.in_use = true, .owner = true};
  *selector = windows().selector_of(index);
  return rc::ok;
}

extern "C" Result DosAllocShrSeg(std::uint16_t size, const char* name, Selector* selector) noexcept {
  const std::optional<std::string> path = path_of(name);
  if (!path) return dos_rc::invalid_name;
  if (!selector) return dos_rc::invalid_parameter;
  std::scoped_lock lock(windows().mutex);
  std::size_t index = 0;
  if (const Result failure = take_window(index)) return failure;

  // O_EXCL makes the creation fail when the name exists, so of two processes that create it at
  // once, one succeeds.
  FileDescriptor memory(shm_open(path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!memory && errno == EEXIST) {
    FileDescriptor left(shm_open(path->c_str(), O_RDWR | O_CLOEXEC, 0));
    if (left && owner_alive(left.get())) return dos_rc::already_exists;
    shm_unlink(path->c_str());
    // Another process may have made the name since the removal. O_EXCL then fails again with
    // EEXIST, and the caller is told that the segment already exists.
    memory = FileDescriptor(shm_open(path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  }
  if (!memory) return errno == EEXIST ? dos_rc::already_exists : dos_rc::not_enough_memory;
  const Trailer trailer{getpid(), static_cast<std::uint32_t>(size_of(size))};
  struct stat status {};
  if (ftruncate(memory.get(), static_cast<off_t>(trailer_offset + sizeof trailer)) != 0 ||
      pwrite(memory.get(), &trailer, sizeof trailer, trailer_offset) != sizeof trailer ||
      fstat(memory.get(), &status) != 0 || !windows().map(index, memory.get(), size_of(size))) {
    // The name goes again, so that a half-made segment is not left for others to open.
    shm_unlink(path->c_str());
    return dos_rc::not_enough_memory;
  }
  windows()[index] = {
      .in_use = true, .owner = true, .path = *path, .device = status.st_dev, .inode = status.st_ino};
  *selector = windows().selector_of(index);
  return rc::ok;
}

extern "C" Result DosGetShrSeg(const char* name, Selector* selector) noexcept {
  const std::optional<std::string> path = path_of(name);
  if (!path) return dos_rc::invalid_name;
  if (!selector) return dos_rc::invalid_parameter;
  std::scoped_lock lock(windows().mutex);
  FileDescriptor memory(shm_open(path->c_str(), O_RDWR | O_CLOEXEC, 0));
  struct stat status {};
  Trailer trailer{};
  // The file is opened before the table is searched, so a name that has been removed is not found
  // even if this process still has the old segment mapped.
  if (!memory || fstat(memory.get(), &status) != 0 ||
      pread(memory.get(), &trailer, sizeof trailer, trailer_offset) != sizeof trailer) {
    return dos_rc::file_not_found;
  }
  std::optional<std::size_t> index = windows().named(*path);
  // The same device and inode mean the same segment, not just the same name. Its window is given
  // again without a count of uses, and its entry is left alone, so a process that made the segment
  // stays its owner.
  if (index && windows()[*index].device == status.st_dev && windows()[*index].inode == status.st_ino) {
    *selector = windows().selector_of(*index);
    return rc::ok;
  }
  // A segment of that name that has been made anew goes where the old one was.
  if (!index) {
    std::size_t free = 0;
    if (const Result failure = take_window(free)) return failure;
    index = free;
  }
  // The size comes from the file. The cap keeps the mapping from running into the next window.
  if (!windows().map(*index, memory.get(), std::min<std::size_t>(trailer.size, window_size))) {
    // A failed MAP_FIXED may already have removed what was mapped, so the window goes back to its
    // reserved state.
    windows().release(*index);
    return dos_rc::not_enough_memory;
  }
  windows()[*index] = {
      .in_use = true, .owner = false, .path = *path, .device = status.st_dev, .inode = status.st_ino};
  *selector = windows().selector_of(*index);
  return rc::ok;
}

extern "C" Result DosFreeSeg(Selector selector) noexcept {
  std::scoped_lock lock(windows().mutex);
  const std::optional<std::size_t> index = windows().index_of(selector);
  if (!index) return dos_rc::access_denied;
  const Window& window = windows()[*index];
  // The maker takes the name away; a process that merely opened the segment gives up its own
  // mapping.
  if (window.owner && !window.path.empty()) {
    // Only if nobody has replaced it since.
    FileDescriptor memory(shm_open(window.path.c_str(), O_RDONLY | O_CLOEXEC, 0));
    struct stat status {};
    if (memory && fstat(memory.get(), &status) == 0 && status.st_dev == window.device &&
        status.st_ino == window.inode) {
      // This removes the name alone. Processes that have the segment mapped keep its memory until
      // they release it.
      shm_unlink(window.path.c_str());
    }
  }
  // Comes last, because it clears the entry that `window` refers to.
  windows().release(*index);
  return rc::ok;
}

void platform::remove_named_segments(const std::string& node_directory) noexcept {
  // Directory entries carry no leading slash, so it is cut off for the comparison and put back for
  // shm_unlink. Owners are not looked at: a living process's segments lose their names too.
  const std::string prefix = prefix_for(node_directory).substr(1);
  std::error_code ignored;
  for (const auto& file : std::filesystem::directory_iterator("/dev/shm", ignored)) {
    const std::string name = file.path().filename().string();
    if (name.starts_with(prefix)) shm_unlink(("/" + name).c_str());
  }
}

}  // namespace qel
