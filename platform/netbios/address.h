// Where a NetBIOS name lives, according to the node's address table.
#pragma once

#include "platform/core/network_address.h"
#include "platform/core/node.h"

namespace qel::netbios {

using platform::Address;

inline bool is_listed(std::string_view name) {
  return platform::is_listed(platform::section::addresses, name);
}
inline std::vector<Address> addresses_of(std::string_view name) {
  return platform::addresses_of(platform::section::addresses, name);
}

}  // namespace qel::netbios
