#include "transport/common/log.h"

#include "qel/core.h"

namespace qel::transport {

Result tp_log(Result message, const LogNames& names, std::initializer_list<LogValue> values,
              std::uint16_t number) {
  LogRequest request{.message = message,
                     .log_class = LogClass::error,
                     .resource = names.resource.data(),
                     .origin = names.origin.data(),
                     .destination = names.destination.data(),
                     .number = number};
  for (const LogValue& value : values) {
    request.inserts[request.insert_count] =
        value.phrase != 0 ? Insert::message(value.phrase) : Insert::text(value.text.c_str());
    ++request.insert_count;
  }
  QEL_LOG(&request);
  return message;
}

}  // namespace qel::transport
