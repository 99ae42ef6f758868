// Where a name lives, according to a table of the node's settings that maps names to "host:port".
#pragma once

#include <sys/socket.h>

#include <string>
#include <string_view>
#include <vector>

namespace qel::platform {

struct Address {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;

  sockaddr* get() { return reinterpret_cast<sockaddr*>(&storage); }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
  int family() const { return storage.ss_family; }

  Address without_port() const;
  // As a person writes it: "127.0.0.1:13901", "[::1]:13901".
  std::string text() const;
  bool same_host(const Address& other) const;
};

bool is_listed(std::string_view section, std::string_view name);
// Empty for a name that is not listed or whose host is unknown. It may have to ask a name server.
std::vector<Address> addresses_of(std::string_view section, std::string_view name);
// Of "host:port", or of a port alone on the loopback address.
std::vector<Address> addresses_in(const std::string& listed);

}  // namespace qel::platform
