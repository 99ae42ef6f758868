/*
 * Lets another process end a wait through a name. WakeUp binds a datagram socket to an abstract
 * address and gives out that address behind a fixed prefix; clear_wake_up connects to it and sends
 * one byte, which cleared later takes from the queue. The name is good for as long as the socket
 * is open.
 */
#include "platform/dialog/wake_up.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>

#include "platform/dialog/dialog_manager.h"

namespace qel::dialog {
namespace {

using platform::FileDescriptor;

// The rest of a name is the abstract address that the kernel chose.
constexpr std::string_view name_prefix = "\\SEM\\TRV";
// An abstract address starts with a zero byte in sun_path, which is skipped here. It has no
// terminator, so its end is known from the length alone.
constexpr socklen_t abstract_start = offsetof(sockaddr_un, sun_path) + 1;

FileDescriptor new_socket() {
  // Non-blocking, so that cleared can look into an empty queue, and a sender meet a full one,
  // without waiting.
  return FileDescriptor(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

FileDescriptor connect_to(const WakeUpName& name) {
  if (!name.view().starts_with(name_prefix)) return {};
  sockaddr_un address{.sun_family = AF_UNIX};
  const std::size_t length = name.view().copy(address.sun_path + 1, name.size(), name_prefix.size());
  FileDescriptor connection = new_socket();
  if (connect(connection.get(), reinterpret_cast<sockaddr*>(&address), abstract_start + length) != 0)
    return {};
  return connection;
}

}  // namespace

std::string WakeUp::name() {
  sockaddr_un address{.sun_family = AF_UNIX};
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  if (!socket_) {
    FileDescriptor made = new_socket();
    const int on = 1;
    // Asked for before the bind, so that no datagram can arrive without its sender's credentials.
    if (setsockopt(made.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) return {};
    // Passing just the family makes the kernel choose a free abstract address.
    if (bind(made.get(), generic, sizeof address.sun_family) != 0) return {};
    // Kept only after both steps worked, so a later call can try again after a failure.
    socket_ = std::move(made);
  }
  socklen_t length = sizeof address;
  if (getsockname(socket_.get(), generic, &length) != 0) return {};
  return std::string(name_prefix).append(address.sun_path + 1, length - abstract_start);
}

// Anybody can write to an abstract address, so the sender is checked.
bool WakeUp::cleared() {
  // Takes datagrams until one comes from the same user or the queue is empty; those of other users
  // are dropped. Once set, cleared_ stays set.
  while (socket_ && !cleared_) {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr message{.msg_control = control, .msg_controllen = sizeof control};
    // No buffer is given, so the byte is discarded: the sender's credentials are all that counts.
    if (recvmsg(socket_.get(), &message, 0) < 0) break;
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (header == nullptr || header->cmsg_type != SCM_CREDENTIALS) continue;
    ucred sender;
    std::memcpy(&sender, CMSG_DATA(header), sizeof sender);
    cleared_ = sender.uid == getuid();
  }
  return cleared_;
}

std::uint32_t open_wake_up(const WakeUpName& name) noexcept { return connect_to(name) ? 1 : 0; }

bool clear_wake_up(const WakeUpName& name) noexcept {
  const FileDescriptor connection = connect_to(name);
  // A full queue means that it has been cleared before.
  return connection && (send(connection.get(), "", 1, MSG_NOSIGNAL) == 1 || errno == EAGAIN);
}

}  // namespace qel::dialog
