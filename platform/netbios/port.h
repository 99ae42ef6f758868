// A listening socket, and the calls that have reached it and wait for a LISTEN. The names of an adapter
// that have one address share it. Its user's lock guards it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <system_error>

#include "platform/netbios/address.h"
#include "platform/netbios/connection.h"

namespace qel::netbios {

struct IncomingCall {
  std::shared_ptr<Connection> connection;
  Address origin;
  bool complete = false;  // the names have arrived
  Name called;
  Name calling;

  void reject(Rejection why) const;
};

class Port {
 public:
  // Null when the address is taken, or is not this machine's; then `error` is the system's reason.
  static std::shared_ptr<Port> open(const Address& address, std::error_code& error);
  Port(platform::FileDescriptor socket, const Address& address)
      : socket_(std::move(socket)), address_(address) {}

  bool is_at(const Address& address) const;
  const Address& address() const { return address_; }

  // What to wait for before advance() can get further.
  std::vector<pollfd> sockets() const;
  // Accepts and reads without waiting; true when a call has become complete.
  bool advance();
  // Takes the oldest complete call that is wanted.
  std::optional<IncomingCall> take(const std::function<bool(const IncomingCall&)>& wanted);

  // Frees the address at once, although a thread may still be waiting on the socket.
  void close();

 private:
  platform::FileDescriptor socket_;
  Address address_;
  std::deque<IncomingCall> calls_;
};

}  // namespace qel::netbios
