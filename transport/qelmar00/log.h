// The MAP/MMS transport's log entries.
#pragma once

#include "platform/mms/mms.h"
#include "qel/messaging.h"
#include "transport/common/log.h"

namespace qel::transport {

// Numbers in the insert-text file.
enum class Phrase : std::uint16_t {
  mms = 109,
  receive_buffer = 123,
  internal_notice = 124,
  association_record = 128,
  queued_message = 130,
};

// The library's calls, by the number of the phrase that names each.
enum class MmsCall : std::uint16_t {
  activate = 702,
  deactivate = 704,
  connect = 706,
  listen = 708,
  answer = 710,
  transfer = 712,
  release_request = 714,
  release_response = 716,
  abort = 718,
  reset = 720,
  receive = 722,
  event = 723,
};

// Gives the number of the message that it has logged.
inline Result mar_log(Result message, const LogNames& names, std::initializer_list<LogValue> values = {},
                      std::uint16_t number = 0) {
  return tp_log(message, names, values, number);
}

// Queues an internal notice of the transport to one of its blocks, with `source` as its sender.
Result mar_notice(MessageType type, std::string_view source, DirectoryEntry& target);

// Logs a failed call with the library's code, and gives what the caller makes of it: no association.
Result log_call_failure(const LogNames& names, MmsCall call, mms::Code code);

}  // namespace qel::transport
