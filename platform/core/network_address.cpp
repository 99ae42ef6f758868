#include "platform/core/network_address.h"

#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>

#include "platform/core/node.h"

namespace qel::platform {
namespace {

constexpr std::string_view loopback = "127.0.0.1";

// An IPv4 host looks the same whether or not it came through an IPv6 socket.
ByteView host_of(const Address& address) {
  if (address.family() == AF_INET)
    return bytes_of(reinterpret_cast<const sockaddr_in&>(address.storage).sin_addr);
  const in6_addr& host = reinterpret_cast<const sockaddr_in6&>(address.storage).sin6_addr;
  return IN6_IS_ADDR_V4MAPPED(&host) ? bytes_of(host).last(sizeof(in_addr)) : bytes_of(host);
}

}  // namespace

Address Address::without_port() const {
  static_assert(offsetof(sockaddr_in, sin_port) == offsetof(sockaddr_in6, sin6_port));
  Address host = *this;
  reinterpret_cast<sockaddr_in&>(host.storage).sin_port = 0;
  return host;
}

std::string Address::text() const {
  char host[NI_MAXHOST], port[NI_MAXSERV];
  if (getnameinfo(get(), length, host, sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return "an address of family " + std::to_string(family());
  return (family() == AF_INET6 ? "[" + std::string(host) + "]" : std::string(host)) + ":" + port;
}

bool Address::same_host(const Address& other) const {
  return std::ranges::equal(host_of(*this), host_of(other));
}

bool is_listed(std::string_view section, std::string_view name) { return setting(section, name).has_value(); }

std::vector<Address> addresses_of(std::string_view section, std::string_view name) {
  const auto listed = setting(section, name);
  return listed ? addresses_in(*listed) : std::vector<Address>{};
}

std::vector<Address> addresses_in(const std::string& listed) {
  const std::size_t colon = listed.rfind(':');
  const std::string port = listed.substr(colon + 1);
  std::string host =
      colon == std::string::npos || colon == 0 ? std::string(loopback) : listed.substr(0, colon);
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);

  const addrinfo hints{.ai_flags = AI_NUMERICSERV, .ai_socktype = SOCK_STREAM};
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return {};
  std::vector<Address> addresses;
  for (const addrinfo* item = found; item; item = item->ai_next) {
    Address& address = addresses.emplace_back();
    address.length = item->ai_addrlen;
    std::memcpy(address.get(), item->ai_addr, item->ai_addrlen);
  }
  freeaddrinfo(found);
  return addresses;
}

}  // namespace qel::platform
