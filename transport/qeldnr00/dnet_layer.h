// The DECnet requests as the transport makes them: one request block for each, filled as the interface asks.
// Every result is the interface's error word; nothing is logged here.
#pragma once

#include <string>

#include "platform/decnet/decnet.h"
#include "transport/common/link_layer.h"

namespace qel::transport {

using decnet::Error;
using LinkId = std::uint16_t;

// What an accept has brought.
struct Caller {
  LinkId link = 0;
  std::string object;  // without the "_" of a calling link
  NodeName node;
};

class Dnet final : public LinkLayer {
 public:
  LinkCode open(std::size_t, std::size_t) override { return {}; }
  void close() override {}

  // Request 6, then a close.
  void hang_up(SessionId link) override;
  // One record; it has gone only when the whole of it has.
  LinkCode send(SessionId link, ByteView record) override;
  std::size_t longest_message() const override { return decnet::longest_record; }

  Result log_failure(const LogNames& names, LinkOperation operation, LinkCode code) const override;
  std::string number_text(std::uint16_t number) const override { return std::to_string(number); }

  static bool present();

  static Error open_link(LinkId& link);
  static void close_link(LinkId link);
  // Opens a link bound to the object name and listening on it; its accepted links wait for a confirm.
  static Error listen_as(std::string_view object, LinkId& link);
  // Opens a link bound to `own`, with the access data when a user is given, and connects it. Waits for the
  // called side's confirm or refusal.
  static Error connect(std::string_view own, std::string_view object, const NodeName& node,
                       std::string_view user, std::string_view password, LinkId& link);
  static Error accept(LinkId listening, Caller& caller);
  // The access data that the caller of an accepted link sent: user and password.
  static std::pair<std::string, std::string> access_of(LinkId link);
  static Error confirm(LinkId link);
  static Error refuse(LinkId link);
  // A failed request gives its error, and a count of 0.
  static Error receive(LinkId link, ByteSpan buffer, std::size_t& count);
  static bool link_up(LinkId link);
};

}  // namespace qel::transport
