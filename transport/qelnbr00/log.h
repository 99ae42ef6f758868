// The NetBIOS transport's log entries.
#pragma once

#include "platform/netbios/netbios.h"
#include "qel/transport/insert.h"
#include "transport/common/log.h"

namespace qel::transport {

// Texts of the insert-text file, by their names there.
enum class Phrase : std::uint16_t {
  receive = insert::receive,
  hang_up = insert::hang_up,
  delete_name = insert::delete_name,
  send = insert::send,
  listen = insert::listen,
  call = insert::call,
  add_name = insert::add_name,
  reset = insert::reset,
  netbios = insert::netbios,
  receive_any = insert::receive_any,
  receive_buffer = insert::receive_buffer,
  netbios_segment = insert::netbios_segment,
  node_segment = insert::node_segment,
  session_record = insert::session_record,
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
