#include "platform/netbios/port.h"

#include <algorithm>

namespace qel::netbios {
namespace {

// Beyond this the oldest goes, so that connections that say nothing cannot keep callers out.
constexpr std::size_t most_waiting_calls = 64;

// False when the connection is of no further use.
bool read_request(IncomingCall& call) {
  Connection& connection = *call.connection;
  connection.read(sizeof(SessionRequest));
  if (!connection.has_packet()) return connection.end() == Code::ok;
  const auto* request = connection.packet_type() == PacketType::session_request
                            ? record_in<SessionRequest>(connection.packet())
                            : nullptr;
  const auto called = request ? request->called.decode() : std::nullopt;
  const auto calling = request ? request->calling.decode() : std::nullopt;
  if (!called || !calling) {
    call.reject(Rejection::unspecified);
    return false;
  }
  connection.drop_packet();
  call.called = *called;
  call.calling = *calling;
  return call.complete = true;
}

}  // namespace

void IncomingCall::reject(Rejection why) const {
  connection->send(PacketType::negative_response, bytes_of(why));
  connection->hang_up();
}

std::shared_ptr<Port> Port::open(const Address& address, std::error_code& error) {
  platform::FileDescriptor socket(::socket(address.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  const int on = 1;
  const bool listening = socket && setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                         bind(socket.get(), address.get(), address.length) == 0 &&
                         listen(socket.get(), SOMAXCONN) == 0;
  if (!listening) {
    error.assign(errno, std::generic_category());
    return nullptr;
  }
  return std::make_shared<Port>(std::move(socket), address);
}

bool Port::is_at(const Address& address) const {
  return address.length == address_.length && std::memcmp(address.get(), address_.get(), address.length) == 0;
}

std::vector<pollfd> Port::sockets() const {
  std::vector<pollfd> sockets{{socket_.get(), POLLIN}};
  for (const IncomingCall& call : calls_) {
    if (!call.complete) sockets.push_back({call.connection->descriptor(), POLLIN});
  }
  return sockets;
}

bool Port::advance() {
  Address origin;
  platform::FileDescriptor accepted(
      accept4(socket_.get(), origin.get(), &origin.length, SOCK_NONBLOCK | SOCK_CLOEXEC));
  if (accepted) {
    if (calls_.size() == most_waiting_calls) calls_.pop_front();
    calls_.push_back({std::make_shared<Connection>(std::move(accepted)), origin});
  }
  bool completed = false;
  for (IncomingCall& call : calls_) {
    if (call.complete) continue;
    if (!read_request(call)) call.connection.reset();
    completed |= call.complete;
  }
  std::erase_if(calls_, [](const IncomingCall& call) { return !call.connection; });
  return completed;
}

std::optional<IncomingCall> Port::take(const std::function<bool(const IncomingCall&)>& wanted) {
  const auto found =
      std::ranges::find_if(calls_, [&](const IncomingCall& call) { return call.complete && wanted(call); });
  if (found == calls_.end()) return std::nullopt;
  IncomingCall call = std::move(*found);
  calls_.erase(found);
  return call;
}

void Port::close() {
  shutdown(socket_.get(), SHUT_RDWR);
  calls_.clear();
}

}  // namespace qel::netbios
