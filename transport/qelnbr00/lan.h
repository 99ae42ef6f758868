// The NetBIOS commands as the transport issues them on one adapter number.
#pragma once

#include "platform/netbios/netbios.h"
#include "qel/names.h"
#include "transport/qelnbr00/parameters.h"

namespace qel::transport {

using netbios::Code;

// What a LISTEN or a receive has brought.
struct Arrival {
  Code code = Code::ok;
  std::uint8_t session = 0;
  std::size_t length = 0;
  NodeName caller;

  bool has_data() const { return code == Code::ok || code == Code::incomplete; }
  bool ends_session() const { return code == Code::session_closed || code == Code::session_broken; }
};

class Lan {
 public:
  Lan(std::uint8_t number, const Parameters& parameters) : number_(number), parameters_(parameters) {}

  Code open(std::size_t sessions, std::size_t local_names) const;
  // Waits for the post routines of pending calls.
  void close() const;

  Code add_name(const NodeName& name, std::uint8_t& name_number) const;
  Code delete_name(const NodeName& name) const;

  // Fills `ncb`, which must live until `post` has run.
  Code call(netbios::NCB& ncb, const NodeName& own, const NodeName& partner,
            void (*post)(netbios::NCB*)) const;
  Arrival listen(const NodeName& name) const;
  // Does nothing for session 0.
  void hang_up(std::uint8_t session) const;

  Code send(std::uint8_t session, ByteView data) const;
  Arrival receive(std::uint8_t session, ByteSpan buffer) const;
  Arrival receive_any(std::uint8_t name_number, ByteSpan buffer) const;

  std::size_t buffer_size() const { return parameters_.RBUF; }

 private:
  Arrival issue(netbios::NCB ncb, ByteView buffer = {}) const;

  std::uint8_t number_;
  const Parameters& parameters_;
};

}  // namespace qel::transport
