#include "transport/qelnbr00/lan.h"

#include <algorithm>

namespace qel::transport {

using netbios::Command;
using netbios::NCB;

Arrival Lan::issue(NCB ncb, ByteView buffer) const {
  ncb.NCB_LANA_NUM = number_;
  ncb.NCB_BUFFER = const_cast<std::byte*>(buffer.data());
  ncb.NCB_LENGTH = static_cast<std::uint16_t>(buffer.size());
  return {netbios::NETBIOS(&ncb), ncb.NCB_LSN, ncb.NCB_LENGTH, ncb.NCB_CALLNAME.view()};
}

Code Lan::open(std::size_t sessions, std::size_t local_names) const {
  constexpr std::size_t spare = 3;
  const auto limit = [](std::size_t count) {
    return static_cast<std::uint8_t>(std::min(count, netbios::most_sessions));
  };
  NCB ncb{Command::reset};
  *record_in<netbios::AdapterLimits>(writable_bytes_of(ncb.NCB_CALLNAME)) = {
      limit(sessions + local_names + spare), limit(sessions + 2 * local_names + spare),
      limit(local_names + 1)};
  return issue(ncb).code;
}

void Lan::close() const { issue({.NCB_COMMAND = Command::reset, .NCB_LSN = netbios::reset_and_close}); }

Code Lan::add_name(const NodeName& name, std::uint8_t& name_number) const {
  NCB ncb{.NCB_COMMAND = Command::add_name, .NCB_NAME = name.view(), .NCB_LANA_NUM = number_};
  const Code code = netbios::NETBIOS(&ncb);
  name_number = ncb.NCB_NUM;
  return code;
}

Code Lan::delete_name(const NodeName& name) const {
  return issue({.NCB_COMMAND = Command::delete_name, .NCB_NAME = name.view()}).code;
}

Code Lan::call(NCB& ncb, const NodeName& own, const NodeName& partner, void (*post)(NCB*)) const {
  ncb = {.NCB_COMMAND = Command::call_without_wait,
         .NCB_CALLNAME = partner.view(),
         .NCB_NAME = own.view(),
         .NCB_RTO = parameters_.RTO.load(),
         .NCB_STO = parameters_.STO.load(),
         .NCB_POST = post,
         .NCB_LANA_NUM = number_};
  return netbios::NETBIOS(&ncb);
}

Arrival Lan::listen(const NodeName& name) const {
  return issue({.NCB_COMMAND = Command::listen,
                .NCB_CALLNAME = netbios::any_caller,
                .NCB_NAME = name.view(),
                .NCB_RTO = parameters_.RTO.load(),
                .NCB_STO = parameters_.STO.load()});
}

void Lan::hang_up(std::uint8_t session) const {
  if (session != 0) issue({.NCB_COMMAND = Command::hang_up, .NCB_LSN = session});
}

Code Lan::send(std::uint8_t session, ByteView data) const {
  return issue({.NCB_COMMAND = Command::send, .NCB_LSN = session}, data).code;
}

Arrival Lan::receive(std::uint8_t session, ByteSpan buffer) const {
  return issue({.NCB_COMMAND = Command::receive, .NCB_LSN = session}, buffer);
}

Arrival Lan::receive_any(std::uint8_t name_number, ByteSpan buffer) const {
  return issue({.NCB_COMMAND = Command::receive_any, .NCB_NUM = name_number}, buffer);
}

}  // namespace qel::transport
