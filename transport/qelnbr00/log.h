// The NetBIOS transport's log entries.
#pragma once

#include "platform/netbios/netbios.h"
#include "transport/common/log.h"

namespace qel::transport {

// Numbers in the insert-text file.
enum class Phrase : std::uint16_t {
  receive = 86,
  hang_up = 113,
  delete_name = 114,
  send = 115,
  listen = 116,
  call = 117,
  add_name = 118,
  reset = 119,
  netbios = 120,
  receive_any = 121,
  receive_buffer = 123,
  netbios_segment = 126,
  node_segment = 127,
  session_record = 128,
};

// Both return the number of the message that they have logged.
inline Result nb_log(Result message, const LogNames& names, std::initializer_list<LogValue> values = {},
                     std::uint16_t number = 0) {
  return tp_log(message, names, values, number);
}
Result log_command_failure(const LogNames& names, Phrase command, netbios::Code code);

// Four digits.
std::string nb_hex(std::uint16_t value);

}  // namespace qel::transport
