// How a session tells what happens: texts for the operator, log entries, trace texts and the session log.
#pragma once

#include "operator/qeloilib/context.h"
#include "operator/qeloilib/numbers.h"
#include "platform/messages/messages.h"

namespace qel::oi {

using Texts = std::vector<std::string>;

inline std::string decimal(std::size_t number) { return std::to_string(number); }

// A file in the node directory.
std::string node_file(std::string_view name);

void log(SessionContext& context, Operation operation, Result message, std::vector<LogInsert> inserts,
         LogClass log_class = LogClass::error);

// An insert that is a number is the text of that message in `insert_file`. When any text cannot be
// fetched, that is logged and the result says so.
std::string message_text(SessionContext& context, Result number, const std::vector<LogInsert>& inserts = {},
                         std::string_view file = message_file::results,
                         std::string_view insert_file = message_file::inserts);

// Ends the round with that text.
[[noreturn]] void fail(SessionContext& context, Result number, const std::vector<LogInsert>& inserts = {});

// Without such a text it is empty, and tracing is switched off.
std::string note_text(SessionContext& context, Note note, const Texts& inserts = {});
// Shows the text until a key is pressed, and leaves the session as it was.
void TRACEMSG(SessionContext& context, std::string_view text);
void TRACE(SessionContext& context, Note note, const Texts& inserts = {});

inline void trace_if_on(SessionContext& context, Note note, const Texts& inserts = {}) {
  if (context.tracing) TRACE(context, note, inserts);
}

// The next message of the session's own queue, from `sender` if that is given. Without one it is null; a
// failure of the queue is shown.
Message READMSG(SessionContext& context, Timeout timeout, std::string_view sender = {});

// Both append to the session log, if that is on.
void WRITELOG(SessionContext& context, std::string outgoing_block);
void WRITELOG(SessionContext& context, const MessageHeader& incoming);

}  // namespace qel::oi
