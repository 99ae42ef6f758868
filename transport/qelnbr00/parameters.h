// The transport's start parameters. The main thread changes them while the others read them.
#pragma once

#include <atomic>
#include <string_view>

#include "qel/results.h"

namespace qel::transport {

struct Parameters {
  static constexpr std::uint16_t smallest_buffer = 670, largest_buffer = 65'280;

  std::atomic<std::int32_t> NTO = 60;  // seconds
  std::atomic<std::uint8_t> STO = 60;  // half-seconds
  std::atomic<std::uint8_t> RTO = 30;
  std::atomic<std::uint16_t> RBUF = smallest_buffer;

  // An absent keyword keeps its value. PPTY and PDLT set the priority of the process at once.
  void apply(std::string_view text);
  Timeout restart_interval() const;
};

}  // namespace qel::transport
