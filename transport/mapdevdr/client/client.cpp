// The client calls. One open is one connection to the driver; the threads that share it take turns at
// reading its answers, each handing on those that belong to the others.
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/file_descriptor.h"
#include "qel/far.h"
#include "transport/mapdevdr/client/map_driver.h"
#include "transport/mapdevdr/client/wire.h"

namespace qel::map {
namespace {

struct Answer {
  std::uint16_t status = 0;
  std::vector<std::byte> parameters, data;
};

// `write_mutex_` keeps the parts of one request together on the stream; `mutex_` guards the
// answers and the two flags. They are separate, so a thread can send while another waits for an
// answer.
class Open {
 public:
  explicit Open(platform::FileDescriptor connection) : connection_(std::move(connection)) {}

  int descriptor() const { return connection_.get(); }

  // Sends the request, then loops until the answer with its id is in the map. A thread that finds
  // no reader becomes the reader for one answer, whoever that belongs to. Returns nothing when the
  // connection fails.
  std::optional<Answer> exchange(const WireRequest& head, std::span<const ByteView> parts) {
    const std::uint32_t id = head.id;
    {
      const std::scoped_lock writing(write_mutex_);
      if (!write_all(descriptor(), as_bytes(head))) return std::nullopt;
      for (const ByteView part : parts) {
        if (!write_all(descriptor(), part)) return std::nullopt;
      }
    }
    std::unique_lock lock(mutex_);
    for (;;) {
      // Looked for before `broken_`, so an answer that arrived ahead of the failure still reaches
      // its caller.
      if (const auto found = answers_.find(id); found != answers_.end()) {
        Answer answer = std::move(found->second);
        answers_.erase(found);
        return answer;
      }
      if (broken_) return std::nullopt;
      if (reading_) {
        changed_.wait(lock);
        continue;
      }
      reading_ = true;
      // Reading may block for long, so the lock is released; `reading_` keeps other threads off
      // the stream meanwhile.
      lock.unlock();
      std::optional<std::pair<std::uint32_t, Answer>> read = read_answer();
      lock.lock();
      reading_ = false;
      if (read) {
        answers_[read->first] = std::move(read->second);
      } else {
        broken_ = true;
      }
      // All are woken, because the owner of the answer must take it and, if the reader was served,
      // another thread must take over the reading.
      changed_.notify_all();
    }
  }

  std::uint32_t next_id() { return ++last_id_; }

 private:
  // The head gives the lengths of the two blocks that follow it. Both are read whole even if
  // nobody wants them, or the next head would be looked for in the middle of this answer.
  std::optional<std::pair<std::uint32_t, Answer>> read_answer() {
    WireAnswer head;
    if (!read_all(descriptor(), as_writable_bytes(head))) return std::nullopt;
    Answer answer;
    answer.status = head.status;
    answer.parameters.resize(head.parameter_length);
    answer.data.resize(head.data_length);
    if (!read_all(descriptor(), answer.parameters) || !read_all(descriptor(), answer.data))
      return std::nullopt;
    return std::pair{head.id.get(), std::move(answer)};
  }

  platform::FileDescriptor connection_;
  std::mutex write_mutex_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::uint32_t, Answer> answers_;
  bool reading_ = false;
  bool broken_ = false;
  std::atomic<std::uint32_t> last_id_ = 0;
};

// The opens of this process by handle, which is the connection's descriptor.
class Opens {
 public:
  // The shared pointer keeps the connection, and so its descriptor number, in use until the caller
  // is done, even if another thread closes the handle meanwhile.
  std::shared_ptr<Open> find(std::uint32_t handle) {
    const std::scoped_lock lock(mutex_);
    const auto found = opens_.find(handle);
    return found == opens_.end() ? nullptr : found->second;
  }
  void add(std::shared_ptr<Open> open) {
    const std::scoped_lock lock(mutex_);
    opens_[static_cast<std::uint32_t>(open->descriptor())] = std::move(open);
  }
  // Of two threads that close the same handle, one gets the open and the other nothing.
  std::shared_ptr<Open> remove(std::uint32_t handle) {
    const std::scoped_lock lock(mutex_);
    const auto found = opens_.find(handle);
    if (found == opens_.end()) return nullptr;
    std::shared_ptr<Open> open = std::move(found->second);
    opens_.erase(found);
    return open;
  }

 private:
  std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<Open>> opens_;
};

Opens& opens() {
  // Never destroyed, so that threads still calling while the process exits find a live table.
  static Opens& table = *new Opens;
  return table;
}

platform::FileDescriptor connect_to_driver() {
  const std::string path = driver_socket_path();
  sockaddr_un address{.sun_family = AF_UNIX};
  // The path needs room for its terminating zero, which the zeroed address supplies; a longer one
  // is refused, not cut.
  if (path.size() >= sizeof address.sun_path) return {};
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  platform::FileDescriptor connection(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connection ||
      connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return {};
  return connection;
}

// A copy of the caller's block, or nothing when its memory cannot be read.
std::optional<std::vector<std::byte>> copy_of_block(std::uint32_t reference, std::uint16_t length) {
  const std::uintptr_t address = far_space::decode(reference);
  if (address == 0) return std::nullopt;
  std::vector<std::byte> copy(length);
  // An empty copy differs from no copy: a block of length zero is readable.
  if (length == 0) return copy;
  const iovec local{copy.data(), copy.size()};
  const iovec remote{reinterpret_cast<void*>(address), copy.size()};
  // Reading our own memory through the kernel turns a bad address into an error or a short count,
  // where a plain copy would end the process with a signal.
  if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != static_cast<ssize_t>(length))
    return std::nullopt;
  return copy;
}

// Low byte first: the bytes 0x01 0x07 give 0x0701. The caller makes sure that both bytes exist.
std::uint16_t word_at(ByteView bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned>(bytes[offset]) |
                                    static_cast<unsigned>(bytes[offset + 1]) << 8);
}

std::uint16_t status_word(Status status) { return static_cast<std::uint16_t>(status); }

}  // namespace
}  // namespace qel::map

using namespace qel;
using namespace qel::map;

extern "C" std::uint16_t MapDriverOpen(std::uint32_t* handle) noexcept {
  if (!handle) return status_word(Status::general_failure);
  platform::FileDescriptor connection = connect_to_driver();
  if (!connection) return status_word(Status::general_failure);
  auto open = std::make_shared<Open>(std::move(connection));
  WireRequest head;
  head.id = open->next_id();
  head.command = static_cast<std::uint8_t>(Command::open);
  // The open enters the table only after the driver has accepted it. On a refusal or a failure the
  // handle is left unwritten and the connection closes on return.
  const std::optional<Answer> answer = open->exchange(head, {});
  if (!answer) return status_word(Status::general_failure);
  if (answer->status != status_word(Status::done)) return answer->status;
  *handle = static_cast<std::uint32_t>(open->descriptor());
  opens().add(std::move(open));
  return answer->status;
}

extern "C" std::uint16_t MapDriverIOCtl(std::uint32_t handle, std::uint8_t ioctl_category,
                                        std::uint8_t function, void* parameters,
                                        std::uint16_t parameter_length, void* data,
                                        std::uint16_t data_length) noexcept {
  const std::shared_ptr<Open> open = opens().find(handle);
  if (!open) return status_word(Status::general_failure);
  // A null pointer counts as an empty block whatever length came with it, so nothing is read from
  // it or copied back to it.
  if (!parameters) parameter_length = 0;
  if (!data) data_length = 0;
  const ByteView packet(static_cast<const std::byte*>(parameters), parameter_length);
  const ByteView buffer(static_cast<const std::byte*>(data), data_length);
  // For a function without a known shape the data stays here: it is neither sent nor filled in.
  const std::optional<FunctionShape> shape = shape_of(function);

  WireRequest head;
  head.id = open->next_id();
  head.command = static_cast<std::uint8_t>(Command::ioctl);
  head.ioctl_category = ioctl_category;
  head.function = function;
  head.parameter_length = parameter_length;
  head.data_length = data_length;
  // The order on the stream is packet, data, block length, block. These are views, so what they
  // refer to must live until exchange() returns; hence the block and its length are declared
  // outside the branch.
  std::vector<ByteView> parts{packet};
  if (shape && shape->reads_data) {
    head.data_sent = data_length;
    parts.push_back(buffer);
  }
  // A send carries the block that its request's reference names; what the request lacks, the driver finds.
  std::optional<std::vector<std::byte>> block;
  qel::U32 block_length;
  if (function == static_cast<std::uint8_t>(Function::send) && buffer.size() >= 2) {
    const ReferenceCode* code = reference_code(word_at(buffer, 0));
    // Both fields must lie within the caller's data before they are read: four bytes of reference
    // and two of length.
    if (code && code->kind == Reference::block && buffer.size() >= code->reference_at + 4u &&
        buffer.size() >= code->length_at + 2u) {
      // The low word comes first: 0x0010 followed by 0x1234 gives 0x12340010.
      const std::uint32_t reference = word_at(buffer, code->reference_at) |
                                      static_cast<std::uint32_t>(word_at(buffer, code->reference_at + 2))
                                          << 16;
      block = copy_of_block(reference, word_at(buffer, code->length_at));
      if (block) {
        head.block_count = 1;
        block_length = static_cast<std::uint32_t>(block->size());
        parts.push_back(as_bytes(block_length));
        parts.push_back(*block);
      } else {
        // Tells the driver that a block was named but could not be read, which a count of zero
        // alone would not show.
        head.block_unreadable = 1;
      }
    }
  }
  const std::optional<Answer> answer = open->exchange(head, parts);
  if (!answer) return status_word(Status::general_failure);
  // Copies no more than the caller has room for, even when the driver answers with more.
  std::copy_n(answer->parameters.begin(), std::min<std::size_t>(parameter_length, answer->parameters.size()),
              static_cast<std::byte*>(parameters));
  if (shape && shape->writes_data) {
    std::copy_n(answer->data.begin(), std::min<std::size_t>(data_length, answer->data.size()),
                static_cast<std::byte*>(data));
  }
  return answer->status;
}

extern "C" std::uint16_t MapDriverClose(std::uint32_t handle) noexcept {
  // Removed first, so no new call can find the handle while the close is under way.
  const std::shared_ptr<Open> open = opens().remove(handle);
  if (!open) return status_word(Status::general_failure);
  // The driver answers once the open is closed, so that an open made next finds this one gone. Without an
  // answer the driver has gone, and the open with it.
  WireRequest head;
  head.id = open->next_id();
  head.command = static_cast<std::uint8_t>(Command::close);
  open->exchange(head, {});
  // Wakes any thread still reading on this connection. The descriptor itself closes when the last
  // call that shares the open lets go of it.
  shutdown(open->descriptor(), SHUT_RDWR);
  return status_word(Status::done);
}
