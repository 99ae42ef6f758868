// The NetBIOS commands as the transport issues them on one adapter number.
#pragma once

#include "platform/netbios/netbios.h"
#include "transport/common/link_layer.h"
#include "transport/qelnbr00/parameters.h"

namespace qel::transport {

using netbios::Code;

LinkCode link_code(Code code);
inline Code netbios_code(LinkCode code) { return static_cast<Code>(code.number); }

class Lan final : public LinkLayer {
 public:
  Lan(std::uint16_t number, const Parameters& parameters) : number_(number), parameters_(parameters) {}

  LinkCode open(std::size_t sessions, std::size_t local_names) override;
  // Waits for the post routines of pending calls.
  void close() override;

  LinkCode add_name(const NodeName& name, std::uint8_t& name_number) override;
  LinkCode delete_name(const NodeName& name) override;

  LinkCode call(const NodeName& own, const NodeName& partner, CallEnded ended) override;
  Arrival listen(const NodeName& name) override;
  void hang_up(SessionNumber session) override;

  LinkCode send(SessionNumber session, ByteView data) override;
  Arrival receive(SessionNumber session, ByteSpan buffer) override;
  Arrival receive_any(std::uint8_t name_number, ByteSpan buffer) override;

  std::size_t longest_message() const override { return netbios::longest_message; }
  std::size_t buffer_size() const override { return parameters_.RBUF; }

  Result log_failure(const LogNames& names, LinkOperation operation, LinkCode code) const override;
  std::string number_text(std::uint16_t number) const override;

 private:
  struct PendingCall;
  static void post_routine(netbios::NCB* ncb);
  Arrival issue(netbios::NCB ncb, ByteView buffer = {}) const;

  std::uint16_t number_;
  const Parameters& parameters_;
};

}  // namespace qel::transport
