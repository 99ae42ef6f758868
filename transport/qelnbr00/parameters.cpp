/*
 * Reads the start parameters from text, keeps them in range and derives the restart interval.
 */
#include "transport/qelnbr00/parameters.h"

#include <algorithm>

#include "platform/processes/threads.h"
#include "qel/common.h"

namespace qel::transport {

void Parameters::apply(std::string_view text) {
  const StartParameters given(text);
  if (given.result() != rc::ok) return;
  const auto half_seconds = [&given](std::string_view keyword, std::uint8_t otherwise) {
    // Compared as unsigned, so a negative number also ends up as 255.
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(given.number(keyword, otherwise), UINT8_MAX));
  };
  NTO = given.number("NTO", NTO);
  STO = half_seconds("STO", STO);
  RTO = half_seconds("RTO", RTO);
  // Kept wide until it is checked: cut to 16 bits, 70000 would pass as 4464.
  const std::int32_t buffer = given.number("RBUF", RBUF);
  RBUF = buffer < smallest_buffer || buffer > largest_buffer ? smallest_buffer : buffer;
  platform::set_process_priority(given.number("PPTY", 0), given.number("PDLT", 0));
}

Timeout Parameters::restart_interval() const {
  constexpr std::int64_t extra_seconds = 10, second = 1000;
  // Calculated in 64 bits, as a large NTO times 1000 overflows 32. An NTO of -20 gives -10000 and
  // is raised to one second.
  return static_cast<Timeout>(std::clamp<std::int64_t>((NTO + extra_seconds) * second, second, INT32_MAX));
}

}  // namespace qel::transport
