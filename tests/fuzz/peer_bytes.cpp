// What a partner node sends over TCP: the session service's packets as a listening port reads them, and
// each message that arrives, through the transport's checks and the marks that it puts on an arrival.
#include <netinet/in.h>
#include <poll.h>

#include <cerrno>

#include "platform/netbios/port.h"
#include "qel/memory.h"
#include "tests/bare_node/bare_node.h"
#include "transport/common/intake.h"
#include "transport/qelnbr00/wire.h"

namespace {

using namespace qel;

class Listener {
 public:
  Listener() {
    netbios::Address address;
    auto& inet = reinterpret_cast<sockaddr_in&>(address.storage);
    inet = {.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    address.length = sizeof inet;
    std::error_code error;
    port_ = netbios::Port::open(address, error);
    if (!port_) std::abort();
    getsockname(port_->sockets().front().fd, address.get(), &address.length);
    address_ = address;
  }

  // Sends `bytes` as a partner would and ends its side of the connection.
  platform::FileDescriptor call(ByteView bytes) const {
    platform::FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The port hangs up first on some calls, and each of those keeps its pair of addresses for a minute:
    // a new loopback host for each call, from 127.1.0.0 on, leaves the ports free.
    constexpr std::uint32_t first_host = INADDR_LOOPBACK + 0x1'0000, hosts = 0xFF'0000;
    const sockaddr_in from{.sin_family = AF_INET, .sin_addr = {htonl(first_host + ++calls_ % hosts)}};
    const linger reset{.l_onoff = 1, .l_linger = 0};
    setsockopt(socket.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    if (bind(socket.get(), reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
        (connect(socket.get(), address_.get(), address_.length) != 0 && !goes_on_after_signal(socket))) {
      std::perror("cannot call the port");
      std::abort();
    }
    // The longest input fits into the sockets' buffers, so nothing has to be read before it is all sent.
    for (ByteView rest = bytes; !rest.empty();) {
      const ssize_t count = send(socket.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break;
      rest = rest.subspan(count);
    }
    shutdown(socket.get(), SHUT_WR);
    return socket;
  }

  // libFuzzer's timer interrupts a connect, which then completes on its own.
  static bool goes_on_after_signal(const platform::FileDescriptor& socket) {
    if (errno != EINTR) return false;
    pollfd connected{socket.get(), POLLOUT};
    while (poll(&connected, 1, -1) < 0) {
    }
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length);
    errno = error;
    return error == 0;
  }

  // The connection once a session request has come, or null when the port gave up on it.
  std::shared_ptr<netbios::Connection> answer(const platform::FileDescriptor& caller) const {
    for (;;) {
      port_->advance();
      if (auto call = port_->take([](const netbios::IncomingCall&) { return true; })) return call->connection;
      std::vector<pollfd> sockets = port_->sockets();
      sockets.push_back({caller.get(), POLLIN});
      poll(sockets.data(), sockets.size(), -1);
      // What the port answers before it hangs up; the end means that it has given up.
      if (sockets.back().revents != 0) {
        char answer[64];
        if (recv(caller.get(), answer, sizeof answer, MSG_DONTWAIT) <= 0) return nullptr;
      }
    }
  }

 private:
  std::shared_ptr<netbios::Port> port_;
  netbios::Address address_;
  mutable std::uint32_t calls_ = 0;
};

// What the transport does with one message packet before anything else may trust it.
void take_in(ByteView fragment) {
  if (transport::ControlMessage::in(fragment)) return;
  if (!transport::is_sound_message(fragment)) return;
  const std::size_t announced = record_in<MessageHeader>(fragment)->MSGLEN;
  if (fragment.size() != announced) return;
  const CorePtr<MessageHeader> message = allocate<MessageHeader>(announced);
  if (!message) return;
  copy_bytes({reinterpret_cast<std::byte*>(message.get()), announced}, fragment);
  DirectoryEntry partner{.name = RESNAME("PARTNER")};
  transport::mark_arrived(*message, partner);
  (void)transport::claims_local_sender(*message);
  (void)message->data();
}

void read_session(netbios::Connection& connection) {
  while (connection.end() == netbios::Code::ok) {
    connection.read(netbios::longest_message);
    if (!connection.has_packet()) {
      pollfd socket{connection.descriptor(), POLLIN};
      poll(&socket, 1, -1);
      continue;
    }
    if (connection.packet_type() == netbios::PacketType::message) take_in(connection.packet());
    connection.drop_packet();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static test::BareNode node;
  static const Listener listener;
  const platform::FileDescriptor caller = listener.call({reinterpret_cast<const std::byte*>(data), size});
  if (const auto connection = listener.answer(caller)) read_session(*connection);
  return 0;
}
