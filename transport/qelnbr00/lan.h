// The NetBIOS commands as the transport issues them on one adapter number.
#pragma once

#include <functional>

#include "platform/netbios/netbios.h"
#include "transport/common/link_layer.h"
#include "transport/qelnbr00/parameters.h"

namespace qel::transport {

using netbios::Code;

LinkCode link_code(Code code);
inline Code netbios_code(LinkCode code) { return static_cast<Code>(code.number); }

class Lan final : public LinkLayer {
 public:
  // Runs once, on a thread of the interface, when a pending call has ended: with the new session or a
  // failure.
  using CallEnded = std::function<void(LinkCode code, SessionId session)>;

  Lan(std::uint16_t number, const Parameters& parameters) : number_(number), parameters_(parameters) {}

  LinkCode open(std::size_t sessions, std::size_t local_names) override;
  // Waits for the post routines of pending calls.
  void close() override;

  void hang_up(SessionId session) override;
  LinkCode send(SessionId session, ByteView data) override;
  std::size_t longest_message() const override { return netbios::longest_message; }

  LinkCode add_name(const NodeName& name, std::uint8_t& name_number);
  LinkCode delete_name(const NodeName& name);
  // Outcome::pending, after which `ended` runs, or the call's failure.
  LinkCode call(const NodeName& own, const NodeName& partner, CallEnded ended);
  // Waits for a partner's call to the name.
  Arrival listen(const NodeName& name);
  Arrival receive(SessionId session, ByteSpan buffer);
  // From any session of the name.
  Arrival receive_any(std::uint8_t name_number, ByteSpan buffer);
  // What a receive of a name's sessions takes at once.
  std::size_t buffer_size() const { return parameters_.RBUF; }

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
