/*
 * Carries 32-bit records between processes over Unix stream sockets in the node's run directory.
 * Opening a mailbox binds a socket named after its id, then publishes the mailbox's name as a
 * symbolic link whose target is that id in decimal. A look-up reads the link and tests the socket
 * by connecting; a send makes a connection of its own, writes the record and blocks until the
 * callback's result comes back. Each open mailbox has a thread that serves its connections one
 * after another, and the table of open mailboxes is guarded by one lock. The co-processor number
 * is part of every path, so it must be set before any of these calls.
 */
#include "platform/coprocessor/mailboxes.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/coprocessor/environment.h"
#include "platform/core/file_descriptor.h"
#include "platform/core/node.h"

namespace qel::platform::coprocessor {
namespace {

constexpr std::uint16_t most_handles = 255;

std::string trimmed(std::string_view name) {
  // The length is given because the set of characters contains a zero byte, at which a plain
  // literal would end. "MBX1" followed by blanks and zeros gives "MBX1"; a name of nothing else
  // gives an empty string.
  const std::size_t end = name.find_last_not_of(std::string_view(" \0", 2));
  return std::string(end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1));
}

// Empty when the process has no node.
std::string run_place() {
  const char* node = std::getenv(node_variable);
  if (!node) return {};
  return run_directory(node) + "/mbx" + std::to_string(coprocessor_in_use());
}

// On co-processor 2, id 256003 has the socket "mbx2.256003" and the name ABC the link "mbx2-ABC";
// the different separators keep ids and names apart.
std::string socket_path(const std::string& place, MailboxId id) { return place + "." + std::to_string(id); }
std::string name_path(const std::string& place, const std::string& name) { return place + "-" + name; }

sockaddr_un address_of(const std::string& path) {
  sockaddr_un address{.sun_family = AF_UNIX};
  // One byte less than the field is copied, so that the zero-initialised last byte still ends the
  // path.
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  return address;
}

FileDescriptor connect_to(const std::string& path) {
  FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_un address = address_of(path);
  if (!socket || connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return {};
  return socket;
}

bool read_word(int socket, std::uint32_t& word) {
  std::size_t got = 0;
  while (got < sizeof word) {
    const ssize_t n = ::read(socket, reinterpret_cast<char*>(&word) + got, sizeof word - got);
    // A stream may deliver the word in pieces, so reading goes on until all four bytes are there.
    // An interrupted read is retried; end of stream or another error fails.
    if (n <= 0 && !(n < 0 && errno == EINTR)) return false;
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  return true;
}

bool write_word(int socket, std::uint32_t word) {
  // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE and by default end
  // the process.
  return ::send(socket, &word, sizeof word, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof word);
}

// One open mailbox: its socket, and the thread that runs the callback for each record that comes.
class Mailbox {
 public:
  Mailbox(FileDescriptor listener, std::string socket, std::string name, MailboxCallback callback)
      : listener_(std::move(listener)),
        socket_path_(std::move(socket)),
        name_path_(std::move(name)),
        callback_(std::move(callback)),
        thread_([this] { serve(); }) {}
  ~Mailbox() {
    closing_ = true;
    // The thread may be blocked in accept4(), which the shutdown makes fail so that serve()
    // returns. The join then waits for a callback still running, before the members it uses are
    // destroyed.
    shutdown(listener_.get(), SHUT_RDWR);
    thread_.join();
    std::error_code ignored;
    std::filesystem::remove(name_path_, ignored);
    std::filesystem::remove(socket_path_, ignored);
  }

 private:
  void serve() {
    while (!closing_) {
      FileDescriptor caller(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!caller) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      std::uint32_t record = 0;
      // A connection closed without a record, as look_up() makes to test the owner, runs no
      // callback. Callbacks of one mailbox never overlap, since the next connection is accepted
      // only after this answer.
      if (read_word(caller.get(), record)) write_word(caller.get(), callback_(record));
    }
  }

  FileDescriptor listener_;
  std::string socket_path_, name_path_;
  MailboxCallback callback_;
  std::atomic<bool> closing_{false};
  // Must stay the last member: members are initialised in order of declaration, and the thread
  // uses the others as soon as it starts.
  std::thread thread_;
};

class Mailboxes {
 public:
  std::uint8_t open(std::string_view name, MailboxCallback callback, std::uint16_t& handle, MailboxId& id) {
    const std::string place = run_place();
    if (place.empty()) return mailbox_error::no_environment;
    const std::scoped_lock lock(lock_);
    // Takes the lowest free handle, so that a closed one is used again.
    handle = 1;
    while (open_.contains(handle)) {
      if (handle == most_handles) return mailbox_error::no_handle;
      ++handle;
    }
    // The handle fills the low eight bits, which is why it may not pass 255: process id 1000 with
    // handle 3 gives 1000 * 256 + 3 = 256003.
    id = static_cast<MailboxId>(getpid()) << 8 | handle;
    const std::string socket = socket_path(place, id), link = name_path(place, trimmed(name));
    if (MailboxId held = 0; look_up(name, held) == 0) return mailbox_error::name_taken;
    // What is left there belongs to an owner that has gone.
    std::error_code ignored;
    std::filesystem::remove(link, ignored);
    std::filesystem::remove(socket, ignored);
    FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un address = address_of(socket);
    if (!listener || bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener.get(), SOMAXCONN) != 0) {
      return mailbox_error::no_environment;
    }
    // The name is published only once the socket listens, so whoever finds it can connect; early
    // connections wait in the backlog until the thread accepts them. Creating the link fails if
    // the name exists by now, and the socket is then taken away again.
    std::filesystem::create_symlink(std::to_string(id), link, ignored);
    if (ignored) {
      std::filesystem::remove(socket, ignored);
      return mailbox_error::name_taken;
    }
    open_[handle] = std::make_unique<Mailbox>(std::move(listener), socket, link, std::move(callback));
    return 0;
  }

  std::uint8_t close(std::uint16_t handle) {
    // Declared outside the locked block so that the mailbox is destroyed after lock_ is free. Its
    // destructor waits for a running callback, which may itself need the lock to open or close
    // another mailbox.
    std::unique_ptr<Mailbox> closed;
    {
      const std::scoped_lock lock(lock_);
      const auto found = open_.find(handle);
      if (found == open_.end()) return mailbox_error::not_found;
      closed = std::move(found->second);
      open_.erase(found);
    }
    return 0;
  }

  // Takes no lock, as open() calls it while holding lock_. `id` may have been changed even when
  // the result is not_found.
  static std::uint8_t look_up(std::string_view name, MailboxId& id) {
    const std::string place = run_place();
    if (place.empty()) return mailbox_error::no_environment;
    std::error_code failed;
    const std::string target =
        std::filesystem::read_symlink(name_path(place, trimmed(name)), failed).string();
    if (failed) return mailbox_error::not_found;
    char* end = nullptr;
    id = static_cast<MailboxId>(std::strtoul(target.c_str(), &end, 10));
    // A name whose owner has gone is not there.
    if (*end != '\0' || !connect_to(socket_path(place, id))) return mailbox_error::not_found;
    return 0;
  }

 private:
  std::mutex lock_;
  std::map<std::uint16_t, std::unique_ptr<Mailbox>> open_;
};

Mailboxes& mailboxes() {
  static Mailboxes all;
  return all;
}

}  // namespace

std::uint8_t open_mailbox(std::string_view name, MailboxCallback callback, std::uint16_t& handle,
                          MailboxId& id) {
  return mailboxes().open(name, std::move(callback), handle, id);
}

std::uint8_t close_mailbox(std::uint16_t handle) { return mailboxes().close(handle); }

std::uint8_t look_up_mailbox(std::string_view name, MailboxId& id) { return Mailboxes::look_up(name, id); }

std::uint16_t send_to_mailbox(MailboxId id, std::uint32_t record, std::uint32_t* answer) {
  const std::string place = run_place();
  if (place.empty()) return mailbox_error::no_environment;
  const FileDescriptor receiver = connect_to(socket_path(place, id));
  std::uint32_t result = 0;
  // If the receiver's process ends, the system closes the connection and the read fails instead of
  // waiting on. A failure therefore does not prove that the callback never ran.
  if (!receiver || !write_word(receiver.get(), record) || !read_word(receiver.get(), result))
    return mailbox_error::receiver_gone;
  if (answer) *answer = result;
  return 0;
}

std::uint8_t mailbox_task_service(MailboxTaskFunction, std::uint8_t, std::uint16_t) { return 0; }

}  // namespace qel::platform::coprocessor
