// The transports' log entries. None is copied to the central logger, which may lie behind what has failed.
#pragma once

#include <concepts>
#include <initializer_list>
#include <string>

#include "qel/log.h"

namespace qel::transport {

struct LogNames {
  RESNAME resource;
  RESNAME origin = " ";
  RESNAME destination = " ";
};

// A text, or else the number of a phrase in the insert-text file.
struct LogValue {
  LogValue(std::string value) : text(std::move(value)) {}
  template <std::size_t N>
  LogValue(const Text<N>& name) : text(name.view()) {}
  template <typename Phrase>
  requires std::is_enum_v<Phrase> LogValue(Phrase value) : phrase(static_cast<std::uint16_t>(value)) {}

  std::string text;
  std::uint16_t phrase = 0;
};

// Gives the number of the message that it has logged.
Result tp_log(Result message, const LogNames& names, std::initializer_list<LogValue> values = {},
              std::uint16_t number = 0);

}  // namespace qel::transport
