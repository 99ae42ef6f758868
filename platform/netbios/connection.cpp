#include "platform/netbios/connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>

namespace qel::netbios {
namespace {

struct SocketOption {
  int level;
  int name;
  int value;
};

// A peer whose machine vanishes from an idle session is noticed within about a minute.
constexpr SocketOption socket_options[] = {
    {IPPROTO_TCP, TCP_NODELAY, 1},    {SOL_SOCKET, SO_KEEPALIVE, 1}, {IPPROTO_TCP, TCP_KEEPIDLE, 30},
    {IPPROTO_TCP, TCP_KEEPINTVL, 10}, {IPPROTO_TCP, TCP_KEEPCNT, 3},
};

void reset_on_close(int socket, bool on) {
  const linger setting{.l_onoff = on, .l_linger = 0};
  setsockopt(socket, SOL_SOCKET, SO_LINGER, &setting, sizeof setting);
}

bool would_block() { return errno == EAGAIN || errno == EINTR; }

}  // namespace

Connection::Connection(platform::FileDescriptor socket) : socket_(std::move(socket)) {
  for (const SocketOption& option : socket_options) {
    setsockopt(descriptor(), option.level, option.name, &option.value, sizeof option.value);
  }
  // So that the peer can tell the death of this process from a hang-up.
  reset_on_close(descriptor(), true);
}

// Closing a socket with unread data would reset the connection, and lose what is still on its way out.
Connection::~Connection() {
  int unread = 0;
  if (ioctl(descriptor(), FIONREAD, &unread) != 0 || unread == 0) return;
  body_.resize(unread);
  recv(descriptor(), body_.data(), body_.size(), 0);
}

bool Connection::fill(ByteSpan missing) {
  if (missing.empty()) return true;
  const ssize_t count = recv(descriptor(), missing.data(), missing.size(), 0);
  if (count > 0) {
    received_ += count;
  } else if (count == 0) {
    end_ = received_ == 0 ? Code::session_closed : Code::session_broken;
  } else if (!would_block()) {
    end_ = Code::session_broken;
  }
  return count == std::ssize(missing);
}

void Connection::read(std::size_t longest) {
  if (end_ != Code::ok || has_packet()) return;
  if (received_ < sizeof header_) {
    if (!fill(writable_bytes_of(header_).subspan(received_))) return;
    if (header_.flags != 0 || header_.length() > longest) {
      end_ = Code::session_broken;
      return drop_packet();
    }
    body_.resize(header_.length());
  }
  if (fill(ByteSpan(body_).subspan(received_ - sizeof header_)) && header_.type == PacketType::keep_alive) {
    drop_packet();
  }
}

bool Connection::is_ending() const {
  pollfd watched{descriptor(), POLLRDHUP};
  return poll(&watched, 1, 0) > 0;
}

Code Connection::send(PacketType type, ByteView body, Deadline deadline) {
  const PacketHeader header = PacketHeader::of(type, body.size());
  ByteView head = bytes_of(header);
  const std::scoped_lock lock(sending_);
  while (!head.empty() || !body.empty()) {
    iovec pieces[] = {{const_cast<std::byte*>(head.data()), head.size()},
                      {const_cast<std::byte*>(body.data()), body.size()}};
    const msghdr packet{.msg_iov = pieces, .msg_iovlen = std::size(pieces)};
    if (const ssize_t count = sendmsg(descriptor(), &packet, MSG_NOSIGNAL); count >= 0) {
      const std::size_t of_head = std::min<std::size_t>(count, head.size());
      head = head.subspan(of_head);
      body = body.subspan(count - of_head);
    } else if (!would_block()) {
      return errno == EPIPE ? Code::session_closed : Code::session_broken;
    } else if (pollfd room{descriptor(), POLLOUT}; poll(&room, 1, deadline.remaining()) == 0) {
      // Before another sender can go on in the middle of this packet.
      abort();
      return Code::timed_out;
    }
  }
  return Code::ok;
}

void Connection::hang_up() {
  reset_on_close(descriptor(), false);
  shutdown(descriptor(), SHUT_WR);
}

void Connection::abort() {
  const sockaddr nowhere{.sa_family = AF_UNSPEC};
  connect(descriptor(), &nowhere, sizeof nowhere);
}

}  // namespace qel::netbios
