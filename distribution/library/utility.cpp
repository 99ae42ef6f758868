/*
 * Keeps one entry per operator session, holding its latest screen input and the request sent for
 * it, and carries the answers back to that screen. A screen input is widened to the full panel,
 * held by LMUADO and handed to on_command, while a data or request message goes to LMUFDT, which
 * finds the waiting entry by request number and code and calls on_answer. Both paths can end in
 * SCRNOU, which sends the held screen back and lets it go, so an input is answered at most once.
 * When the utility stops, screens still held or queued are answered with the stopping message.
 */
#include "distribution/library/utility.h"

#include <algorithm>
#include <cstring>

#include "distribution/support/receiving.h"
#include "distribution/support/start.h"
#include "platform/files/paths.h"
#include "qel/core.h"
#include "qel/distribution/msg.h"

namespace qel::distribution {
namespace {

// The message file of the answers. A zero first byte would mean the session's own.
constexpr std::string_view clm_file = "CLM";

// Case is ignored but length is not: "%dspmain" equals "%DSPMAIN", while a name that is only the
// start of another differs.
bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

// A session's name as the screen list keys it: up to 17 characters.
std::string session_name(const MessageHeader& input) { return input.MSGSRC.str().substr(0, RESNAME::size()); }

// The input with a panel area as long as the library panel, so that every field can be written. What the
// input lacks is blank, as in a new panel.
Message with_whole_panel(Message input) {
  ScreenData& screen = *screen_data(*input);
  const ByteSpan panel = screen.panel();
  // A panel that is already long enough goes back untouched; a null result means only that the
  // wider message could not be made.
  if (panel.size() >= sizeof(LibraryPanel)) return input;
  const ByteSpan carried = screen.carried();
  Message wide = with_new_data(*input, sizeof(ScreenHeader) + sizeof(LibraryPanel) + carried.size());
  if (!wide) return nullptr;
  ScreenData& widened = *screen_data(*wide);
  widened.header = screen.header;
  // The new lengths are set before panel() and carried() are asked for on the wide message, as the
  // copied header still holds those of the short input.
  widened.header.SDBPDLEN = sizeof(LibraryPanel);
  widened.header.SDBCALEN = static_cast<std::uint32_t>(carried.size());
  const ByteSpan room = widened.panel();
  // Blanks go in first and the short panel over them, so just the tail that the input lacked stays
  // blank.
  std::memset(room.data(), ' ', room.size());
  copy_bytes(room, panel);
  copy_bytes(widened.carried(), carried);
  return wide;
}

}  // namespace

// An entry that has sent nothing has an empty buffer and gives 0 instead of a read past its end.
std::int16_t ScreenEntry::request_number() const {
  if (request.size() < sizeof(RequestHeader)) return 0;
  return reinterpret_cast<const RequestHeader*>(request.data())->request_number;
}

bool is_command(const Text<8>& word, std::string_view command) {
  return same_name(word.raw(), Text<8>(command).raw());
}

// The panel area must hold a whole LibraryPanel, which with_whole_panel sees to for screen inputs.
LibraryPanel& panel_of(ScreenData& screen) { return *reinterpret_cast<LibraryPanel*>(screen.panel().data()); }

// The own name is taken first because own_node_ is cut from it. If a queue does not open, the
// state stays at starting and the result goes to the caller.
Result LibraryUtility::on_start(const Start& start) {
  const Traced main(context_, main_routine_), traced(context_, TraceId::LMUSTRT);
  take_own_name(context_, name());
  own_node_ = Node9(node_part(context_.own.view()));
  const auto fields = start_fields<UtilityStart>(start);
  name_from(table_.block, fields.table_queue);
  name_from(members_.block, fields.member_queue);
  name_from(target_, fields.target);
  const Result result = open_queues(context_, {&members_, &table_});
  context_.run_state = result == rc::ok ? RunState::running : RunState::starting;
  return result;
}

void LibraryUtility::serve(Message message) {
  const Traced traced(context_, main_routine_);
  if (message->MSGTYPE == MessageType::data || message->MSGTYPE == MessageType::request) {
    LMUFDT(std::move(message));
  } else {
    PanelServer::serve(std::move(message));
  }
  LMALRT(context_);
}

void LibraryUtility::serve_screen(Message input) {
  // A status other than 0: the session left the view, or failed, and wants no answer. It is looked at
  // before anything else, so that a closing input is never taken for a page to turn.
  if (screen_data(*input)->header.SDBFUNC != ScreenFunction::input) return LMULDO(*input);
  Message whole = with_whole_panel(std::move(input));
  if (!whole) return context_.fail_with(rc::no_memory);
  if (answered_at_once(whole)) return;
  on_command(LMUADO(std::move(whole)));
}

// A session that is already listed keeps its entry and its request buffer; only the screen is
// replaced by the newer input.
ScreenEntry& LibraryUtility::LMUADO(Message input) {
  const Traced traced(context_, TraceId::LMUADO);
  note_session_of(*input);
  const std::string session = session_name(*input);
  auto entry = std::ranges::find_if(
      screens_, [&](const ScreenEntry& held) { return same_name(held.session, session); });
  if (entry == screens_.end()) {
    screens_.push_front({.session = session});
    entry = screens_.begin();
  }
  // The flag travels back with the answered panel and makes the session tell when it leaves; that
  // closing input is what lets LMULDO drop the entry.
  panel_of(*screen_data(*input)).flags.set(PanelFlag::tell_of_leaving);
  entry->screen = std::move(input);
  return *entry;
}

void LibraryUtility::LMULDO(const MessageHeader& input) {
  const Traced traced(context_, TraceId::LMULDO);
  forget_session_of(input);
  const std::string session = session_name(input);
  std::erase_if(screens_, [&](const ScreenEntry& held) { return same_name(held.session, session); });
}

void LibraryUtility::on_session_forgotten(const std::string& sender) {
  std::erase_if(screens_, [&](const ScreenEntry& held) { return same_name(held.session, sender); });
}

void LibraryUtility::LMUFDT(Message answer) {
  const Traced traced(context_, TraceId::LMUFDT);
  if (to_internal_data(answer) != rc::ok) return;
  const ByteSpan data = answer->data();
  const Code code = code_of(*answer);
  // An answer shorter than its kind is none that could be matched.
  if (!length_of(code) || !CLM_NORMALIZE(data)) return;
  const auto number = reinterpret_cast<const RequestHeader*>(data.data())->request_number.get();
  // Only an answer of the kind that was asked is taken: another kind has other fields, or fewer bytes.
  EntryList& list = answer_list();
  // Number and code must both match. With request 7 waiting, an answer numbered 7 but of another
  // code is dropped, and so is one numbered 6.
  const auto entry = std::ranges::find_if(list, [&](const ScreenEntry& waiting) {
    return !waiting.request.empty() && waiting.request_number() == number &&
           reinterpret_cast<const RequestHeader*>(waiting.request.data())->code == code;
  });
  if (entry == list.end()) return;
  // The copy is bounded by the length of the answer's kind and by the size of the request buffer.
  const std::size_t length = std::min(*length_of(code), buffer_size);
  end_answer_fields(data.first(length));
  // The answer overwrites the request in the same buffer; zeroing it first keeps old request bytes
  // from showing behind a shorter answer.
  std::ranges::fill(entry->request, std::byte{0});
  std::memcpy(entry->request.data(), data.data(), length);
  on_answer(*entry);
}

ScreenData* LibraryUtility::held_screen(ScreenEntry& entry) {
  return entry.screen ? screen_data(*entry.screen) : nullptr;
}

// Does nothing if the entry holds no screen, so a second call for the same input is harmless.
void LibraryUtility::SCRNOU(ScreenEntry& entry, std::span<const Insert> inserts) {
  const Traced traced(context_, TraceId::SCRNOU);
  ScreenData* screen = held_screen(entry);
  if (!screen) return;
  ScreenHeader& header = screen->header;
  header.SDBINSCNT = static_cast<std::uint16_t>(inserts.size());
  const ByteSpan carried = screen->carried();
  const ScreenOutput output{&header, screen->panel().data(), carried.empty() ? nullptr : carried.data(),
                            inserts.empty() ? nullptr : inserts.data()};
  Result result = rc::ok;
  // Sending is repeated up to the persistent count, but ends at once on success or on a result
  // listed as not worth retrying.
  for (int attempts = persistently; attempts > 0; --attempts) {
    result = answer_screen(*entry.screen, output);
    if (result == rc::ok || msg::not_retried.contains(result)) break;
  }
  // The screen is released whether or not it was sent; the pointers in output lead into it and
  // must not be used after this.
  entry.screen = nullptr;
  // A failure that the context already holds is kept; this result is recorded only when there is
  // none.
  if (result == rc::ok || context_.failed()) return;
  context_.result = result;
  context_.save_trace();
}

void LibraryUtility::answer(ScreenEntry& entry, Result message, std::span<const Insert> inserts) {
  ScreenData* screen = held_screen(entry);
  if (!screen) return;
  screen->header.SDBMSGNO = message;
  screen->header.SDBMSGF = clm_file;
  SCRNOU(entry, inserts);
}

// Allocated at the first request and reused later, so it comes back with what the previous request
// or answer left in it.
std::vector<std::byte>& LibraryUtility::request_buffer(ScreenEntry& entry) {
  if (entry.request.empty()) entry.request.assign(buffer_size, std::byte{0});
  return entry.request;
}

// Each call draws a new number, and LMUFDT matches on it: after a buffer is filled as 1 and then
// as 2, an answer to 1 no longer finds this entry.
void LibraryUtility::fill_header(ByteSpan request, std::string_view code, std::string_view function,
                                 std::uint16_t length) {
  auto& header = *reinterpret_cast<RequestHeader*>(request.data());
  header.code = code;
  header.length = length;
  header.request_number = static_cast<std::int16_t>(next_request_number());
  header.function = function;
  header.result = 0;
  header.reply_to = ResourceName(context_.own.view());
}

bool LibraryUtility::may_stop(Message&) {
  context_.run_state = RunState::stopping;
  LMUCLOI();
  return true;
}

// Entries without a held screen have nobody to answer and are simply dropped when the list is
// cleared after the loop.
void LibraryUtility::LMUCLOI() {
  const Traced traced(context_, TraceId::LMUCLOI);
  for (ScreenEntry& entry : screens_) {
    if (ScreenData* screen = held_screen(entry)) {
      screen->header.SDBMSGNO = msg::utility_stopping;
      screen->header.SDBMSGF = Text<8>::terminated("CLM.MSG");
      SCRNOU(entry);
    }
    LMALRT(context_);
  }
  screens_.clear();
  forget_sessions();
}

void LibraryUtility::drain(Message message) {
  const Traced traced(context_, TraceId::LMUCLQU);
  if (message->MSGTYPE != MessageType::screen_input) return;
  if (message->form.has(FormFlag::transfer) && decode_screen(message) != rc::ok) return;
  if (!screen_data(*message)) return;
  // A temporary entry lets SCRNOU answer a queued input without adding its session to screens_.
  ScreenEntry closing{.session = session_name(*message)};
  closing.screen = std::move(message);
  ScreenData& screen = *held_screen(closing);
  screen.header.SDBMSGNO = msg::utility_stopping;
  screen.header.SDBMSGF = Text<8>::terminated("CLM.MSG");
  SCRNOU(closing);
  LMALRT(context_);
}

// Closing is tried once, and its outcome does not change the result, which is rc::ok in any case.
Result LibraryUtility::on_stop() {
  const Traced traced(context_, TraceId::LMUCLSE);
  context_.clear_failure();
  close_queues(context_, {&table_, &members_}, once);
  return rc::ok;
}

// Idle means that no session is entered and no answer is awaited; one remaining entry in either
// list keeps the utility running.
bool LibraryUtility::on_idle() {
  context_.clear_failure();
  return screens_.empty() && answer_list().empty();
}

}  // namespace qel::distribution
