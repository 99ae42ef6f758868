// The transport's log entries. None is copied to the central logger, which may lie behind what has failed.
#pragma once

#include <initializer_list>

#include "platform/netbios/netbios.h"
#include "qel/log.h"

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

struct LogNames {
  RESNAME resource;
  RESNAME origin = " ";
  RESNAME destination = " ";
};

// A text, or else a phrase.
struct LogValue {
  LogValue(std::string value) : text(std::move(value)) {}
  template <std::size_t N>
  LogValue(const Text<N>& name) : text(name.view()) {}
  LogValue(Phrase value) : phrase(value) {}

  std::string text;
  Phrase phrase{};
};

// Both return the number of the message that they have logged.
Result nb_log(Result message, const LogNames& names, std::initializer_list<LogValue> values = {},
              std::uint16_t number = 0);
Result log_command_failure(const LogNames& names, Phrase command, netbios::Code code);

// Four digits.
std::string nb_hex(std::uint16_t value);

}  // namespace qel::transport
