// Handing an alert major vector to the host's network-management product through its alert-forwarding
// interface: open, send, close. A failure is logged once for as long as it repeats itself, and the product's
// failure digits and words tell whether the alert is to be tried again later.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/wubva00/wubva00.h"
#include "qel/resource.h"

namespace qel::alerts {

using host_product::Destination;

Destination destination_for(bool host_flag, bool workstation_flag);

// Whether a failure with these digits and words is worth a later try.
bool worth_retrying(const std::array<unsigned, 3>& digits, const std::array<unsigned, 3>& words);

// What lasts from one forwarding to the next. Only the request thread forwards.
class Forwarder {
 public:
  using Logger = std::function<void(std::uint16_t message, const LogDetails& details)>;
  explicit Forwarder(Logger log) : log_(std::move(log)) {}

  // 0 when the product has the alert, or when it refused it for good; else 3009, 3012 or 3019. The
  // vector's hierarchy gets the network name.
  Result forward(std::vector<std::uint8_t>& vector, Destination destination, std::string_view network_name);

  bool last_forward_good() const { return last_good_; }
  // A new request thread begins as if the last forwarding had gone well.
  void begin() { last_good_ = true; }

 private:
  Result report(host_product::AlertRequestBlock& block, Destination destination);

  Logger log_;
  bool last_good_ = true;
  std::array<unsigned, 3> last_digits_{};
  Destination previous_ = Destination::both;
};

}  // namespace qel::alerts
