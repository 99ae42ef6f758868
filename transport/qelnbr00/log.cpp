/*
 * Formats NetBIOS failures for the log, with the return code as hexadecimal text.
 */
#include "transport/qelnbr00/log.h"

#include <cstdio>

#include "qel/results.h"

namespace qel::transport {

Result log_command_failure(const LogNames& names, Phrase command, netbios::Code code) {
  return nb_log(rc::network_command_failed, names,
                {Phrase::netbios, command, nb_hex(static_cast<std::uint8_t>(code))});
}

std::string nb_hex(std::uint16_t value) {
  // The size includes the terminating zero; 10 becomes 000A.
  char digits[sizeof "FFFF"];
  std::snprintf(digits, sizeof digits, "%04X", value);
  return digits;
}

}  // namespace qel::transport
