#include "platform/netbios/connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

// Most messages and whatever follows them in one read; a longer packet gets room of its own.
constexpr std::size_t read_ahead = 8 * 1024;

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
  std::vector<std::byte> rest(unread);
  recv(descriptor(), rest.data(), rest.size(), 0);
}

bool Connection::has_packet() const {
  const PacketHeader* header = front_header();
  return header && header->flags == 0 && pending().size() >= sizeof *header + header->length();
}

void Connection::drop_packet() {
  take_front();
  pass_keep_alives();
}

void Connection::take_front() {
  taken_ += sizeof(PacketHeader) + front_header()->length();
  if (taken_ == filled_) taken_ = filled_ = 0;
  // The next one was read with it, and is judged now.
  check_front(longest_message);
}

// The next packet may have come with this one, and a keep-alive is never handed out.
void Connection::pass_keep_alives() {
  while (has_packet() && packet_type() == PacketType::keep_alive) take_front();
}

void Connection::check_front(std::size_t longest) {
  const PacketHeader* header = front_header();
  if (!header || (header->flags == 0 && header->length() <= longest)) return;
  end_ = Code::session_broken;
  taken_ = filled_ = 0;
}

void Connection::make_room() {
  if (taken_ != 0) {
    const ByteView rest = pending();
    std::memmove(input_.data(), rest.data(), rest.size());
    filled_ = rest.size();
    taken_ = 0;
  }
  const PacketHeader* header = front_header();
  const std::size_t wanted = std::max(read_ahead, header ? sizeof *header + header->length() : 0);
  if (input_.size() < wanted) input_.resize(wanted);
}

void Connection::read(std::size_t longest) {
  if (end_ != Code::ok || has_packet()) return;
  check_front(longest);
  if (end_ != Code::ok) return;
  // A second read only when the first filled the room, and the packet in front turned out longer.
  for (bool filled_room = true; filled_room && end_ == Code::ok && !has_packet();) {
    make_room();
    const std::size_t room = input_.size() - filled_;
    const ssize_t count = recv(descriptor(), input_.data() + filled_, room, 0);
    filled_room = count == static_cast<ssize_t>(room);
    if (count > 0) {
      filled_ += count;
    } else if (count == 0) {
      end_ = pending().empty() ? Code::session_closed : Code::session_broken;
    } else if (!would_block()) {
      end_ = Code::session_broken;
    }
    check_front(longest);
  }
  pass_keep_alives();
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
