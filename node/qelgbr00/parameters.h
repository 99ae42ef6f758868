// The start parameters of the device-services bridge.
#pragma once

#include <optional>

#include "qel/names.h"
#include "qel/results.h"

namespace qel::bridge {

struct Parameters {
  RESNAME partner;  // blank: nobody is told
  bool disable_battery_limit = false;
  std::optional<std::int16_t> glitch_time;
  bool restart_on_hard_error = false;
  bool stop_on_power_failure = true;
  Timeout partner_wait = 500;
  std::optional<bool> watchdog;
};

Result read_parameters(std::string_view text, Parameters& parameters);

}  // namespace qel::bridge
