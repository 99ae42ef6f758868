/*
 * Logs failed library calls and queues internal notices, reducing the outcome of each to a result
 * code for the caller.
 */
#include "transport/qelmar00/log.h"

#include <string>

#include "qel/core.h"
#include "qel/results.h"

namespace qel::transport {

Result log_call_failure(const LogNames& names, MmsCall call, mms::Code code) {
  mar_log(rc::network_command_failed, names,
          {Phrase::mms, call, std::to_string(static_cast<std::uint16_t>(code))});
  // The same for every library code; the code itself goes only to the log.
  return rc::session_table_full;
}

Result mar_notice(MessageType type, std::string_view source, DirectoryEntry& target) {
  Message notice = new_message(type, source, target.name.view(), ByteView{});
  if (!notice) return rc::no_transport_memory;
  const Result result = QEL_ADDMSG(notice.get(), &target);
  // On success the queue owns the notice; otherwise it is freed on return.
  if (result == rc::ok) (void)notice.release();
  return result == rc::ok ? rc::ok : rc::no_transport_memory;
}

}  // namespace qel::transport
