/*
 * Gets the session's messages out: to the log, to the operator as text, to the trace panel and to
 * the session's own log file. Texts come from message files through fetch(), with a chain of
 * substitutes when one is missing. Each route has a way to end when it fails itself: a refused log
 * entry is traced, a missing trace text turns tracing off, and a log file that cannot be written
 * turns logging off.
 */
#include "operator/qeloilib/reporting.h"

#include <cerrno>

#include "operator/qeloilib/panels.h"
#include "operator/qeloilib/texts.h"
#include "platform/files/file.h"
#include "platform/files/paths.h"
#include "qel/common.h"
#include "qel/security.h"

namespace qel::oi {
namespace {

constexpr std::size_t incoming_header_length = 48;

// Works on the copy meant for the log file and blanks everything from the password to the end of
// PasswordPanelHead, or to the end of a shorter block. `screen_offset` is where the ScreenHeader
// starts in the block.
void hide_passwords(std::string_view partner, std::string& block, std::size_t screen_offset) {
  if (resource_part(partner) != resource_part(system_name::password_utility)) return;
  const std::size_t panel = screen_offset + sizeof(ScreenHeader);
  const std::size_t start = panel + offsetof(PasswordPanelHead, password);
  const std::size_t end = std::min(panel + sizeof(PasswordPanelHead), block.size());
  for (std::size_t at = start; at < end; ++at) block[at] = ' ';
}

// The result file has a line for every number, also for those without a text.
std::optional<std::string> fetch(std::string_view file, Result number, const Texts& inserts = {}) {
  std::optional<std::string> text = platform::message_text(node_file(file), number, inserts);
  // Texts of other files go back as they are. A result text loses its head, and counts as missing
  // if nothing significant follows.
  if (!text || !platform::equal_ignoring_case(file, message_file::results)) return text;
  const std::string_view rest = platform::without_head(*text);
  return significant(rest).empty() ? std::nullopt : std::optional<std::string>(rest);
}

std::string report_missing_text(SessionContext& context, Result number) {
  const Texts why{decimal(number), decimal(dos_rc::no_such_message)};
  log(context, MessageType::screen_input, msg::text_not_found, {why[0], why[1]});
  // Calls fetch() and not message_text(), which would come back here without end if this text were
  // missing too.
  const auto text = fetch(message_file::results, msg::text_not_found, why);
  return text ? *text : note_text(context, Note::no_text_at_all, why);
}

// A far pointer as selector and offset.
std::string ITOS(const void* address) {
  const std::uint32_t value = Far<const void>(address).value();
  char text[sizeof "ffff:ffff"];
  // No leading zeros: 0x00471A30 becomes 47:1a30.
  std::snprintf(text, sizeof text, "%x:%x", value >> 16, value & 0xFFFF);
  return text;
}

void append_to_log(SessionContext& context, Operation operation, const std::string& entry) {
  const std::string path = make_path(context.node.directory.raw(), resource_part(context.name), "LOG");
  // The session's first entry replaces an old file, and later ones are added to it.
  const auto mode = context.log_begun ? platform::OpenMode::append : platform::OpenMode::replace;
  const platform::File file = platform::File::open(path, mode);
  if (file) context.log_begun = true;
  if (file && file.write(text_bytes(entry))) return;
  // Taken before anything else can change errno.
  const std::string cause = decimal(errno);
  context.logging = false;
  log(context, operation, file ? msg::log_not_written : msg::log_not_opened, {path, cause});
}

}  // namespace

std::string node_file(std::string_view name) {
  const NodeSegment* node = locate_segment<NodeSegment>();
  // Without a node segment the bare name is left, which is relative to the current directory.
  return (node ? node->directory.str() : "") + std::string(name);
}

void log(SessionContext& context, Operation operation, Result message, std::vector<LogInsert> inserts,
         LogClass log_class) {
  const Result refusal = log_as(context.request_name.view(), operation, message,
                                {.log_class = log_class,
                                 .origin = context.name.view(),
                                 .destination = context.view.destination.view(),
                                 .inserts = std::move(inserts)});
  // TRACE does not ask whether tracing is on, so a refused entry is shown to the operator in any
  // case.
  if (refusal != rc::ok) TRACE(context, Note::log_refused, {decimal(message), decimal(refusal)});
}

Message READMSG(SessionContext& context, Timeout timeout, std::string_view sender) {
  Taken taken = take_from(context.entry, timeout, sender);
  const Result result = taken.result;
  // An empty queue, a time-out and a wake-up are ordinary ends of a wait. The caller gets the
  // message but not the result.
  if (result != rc::ok && result != rc::queue_empty && result != rc::timed_out && result != rc::woken) {
    TRACE(context, Note::queue_not_read, {decimal(result)});
  }
  return std::move(taken.message);
}

// Numbered inserts are first turned into texts from `insert_file`, while strings go in unchanged.
// One missing insert replaces the whole message by the report about that number.
std::string message_text(SessionContext& context, Result number, const std::vector<LogInsert>& inserts,
                         std::string_view file, std::string_view insert_file) {
  Texts texts;
  for (const LogInsert& insert : inserts) {
    const auto* numbered = std::get_if<std::uint16_t>(&insert);
    const auto text = numbered ? fetch(insert_file, *numbered) : std::get<std::string>(insert);
    // A string insert is never missing, so `numbered` is not null here.
    if (!text) return report_missing_text(context, *numbered);
    texts.push_back(*text);
  }
  const auto text = fetch(file, number, texts);
  return text ? *text : report_missing_text(context, number);
}

// Does not return: the finished text travels in the exception.
void fail(SessionContext& context, Result number, const std::vector<LogInsert>& inserts) {
  throw ViewFailure{message_text(context, number, inserts)};
}

std::string note_text(SessionContext& context, Note note, const Texts& inserts) {
  const auto text = fetch(message_file::labels, static_cast<Result>(note), inserts);
  if (!text) context.tracing = false;
  return text.value_or("");
}

void TRACEMSG(SessionContext& context, std::string_view text) {
  // The trace panel shows its text through the error variable, and reading it can change others,
  // so the whole set is kept and put back.
  const Variables kept = context.variables;
  context.variables.error = OIF894(text);
  GETCHAR(panel::trace, context.panel_on_screen.view());
  context.variables = kept;
}

void TRACE(SessionContext& context, Note note, const Texts& inserts) {
  if (const std::string text = note_text(context, note, inserts); !text.empty()) TRACEMSG(context, text);
}

// The block is taken by value, so hiding a password does not touch what is sent. It starts with
// the screen header, hence offset 0.
void WRITELOG(SessionContext& context, std::string outgoing_block) {
  if (!context.logging) return;
  trace_if_on(context, Note::logging_outgoing);
  const RESNAME destination = context.view.destination.view();
  hide_passwords(destination.view(), outgoing_block, 0);
  std::string entry = "****Outgoing SDB at ";
  entry.append(context.variables.time.raw()).append(", Orig=").append(context.name.raw());
  entry.append(", Dest=").append(destination.raw()).append("--->");
  append_to_log(context, terminal_work, entry + outgoing_block);
}

void WRITELOG(SessionContext& context, const MessageHeader& incoming) {
  if (!context.logging) return;
  trace_if_on(context, Note::logging_incoming);
  std::string block(reinterpret_cast<const char*>(&incoming), incoming.MSGLEN);
  // Here the partner is the sender, and the screen header lies behind the message header, at the
  // data offset.
  hide_passwords(incoming.MSGSRC.view(), block, incoming.MSGDATAOFF + offsetof(ScreenData, header));
  std::string entry = "****Incoming RWA at ";
  entry.append(context.variables.time.raw()).append(", Addr=").append(ITOS(&incoming)).append("--->");
  // The address varies in length, so the heading is brought to a fixed 48 characters and the block
  // starts in the same column in each entry.
  entry.resize(incoming_header_length, ' ');
  append_to_log(context, MessageType::screen_input, entry + block);
}

}  // namespace qel::oi
