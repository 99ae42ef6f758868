#include "transport/qelnbr00/log.h"

#include <cstdio>

#include "qel/core.h"
#include "transport/common/results.h"

namespace qel::transport {

Result nb_log(Result message, const LogNames& names, std::initializer_list<LogValue> values,
              std::uint16_t number) {
  LogRequest request{.message = message,
                     .log_class = LogClass::error,
                     .resource = names.resource.data(),
                     .origin = names.origin.data(),
                     .destination = names.destination.data(),
                     .number = number};
  for (const LogValue& value : values) {
    const auto phrase = static_cast<std::uint16_t>(value.phrase);
    request.inserts[request.insert_count] =
        phrase != 0 ? Insert::message(phrase) : Insert::text(value.text.c_str());
    ++request.insert_count;
  }
  QEL_LOG(&request);
  return message;
}

Result log_command_failure(const LogNames& names, Phrase command, netbios::Code code) {
  return nb_log(rc::network_command_failed, names,
                {Phrase::netbios, command, nb_hex(static_cast<std::uint8_t>(code))});
}

std::string nb_hex(std::uint16_t value) {
  char digits[sizeof "FFFF"];
  std::snprintf(digits, sizeof digits, "%04X", value);
  return digits;
}

}  // namespace qel::transport
