/*
 * Answers the panel inputs of a table utility: an input is reduced to an InputCode, a command may
 * run against a queue, and the panel goes back with message, cursor and page. serve_panel leads
 * through carry_out, which books the outcome in the session, to run_steps, which gets the right
 * table open, and run_handler, which converts and calls the queue through on_table. Table sessions
 * are kept by sender, while record_ and error_ are shared and mean something only during one
 * command. on_start has to succeed first, since it sizes record_ and loads the digits and the
 * default table name.
 */
#include "alerts/table_utility/table_utility.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "alerts/tables/conversions.h"
#include "alerts/tables/messages.h"
#include "platform/messages/messages.h"
#include "qel/alerts/label.h"
#include "qel/common.h"
#include "qel/nls.h"
#include "qel/queues/insert.h"

namespace qel::alerts {
namespace {

constexpr CommandWord<InputCode> command_words[] = {
    {"%ADD", InputCode::add},     {"%CHANGE", InputCode::change}, {"%DISPLAY", InputCode::display},
    {"%ERASE", InputCode::erase}, {"%GETNEXT", InputCode::next},  {"%MENU", InputCode::menu},
    {"%CLEAR", InputCode::clear}, {"%EXIT", InputCode::exit},
};

Result success_message(InputCode code) {
  switch (code) {
    case InputCode::add:
      return rc::item_added;
    case InputCode::change:
      return rc::item_changed;
    case InputCode::erase:
      return rc::item_erased;
    default:
      return rc::item_read;
  }
}

// Change and erase are left out, so that a hold from an earlier display or %GETNEXT still stands
// when they write or remove the record.
bool releases_first(InputCode code) {
  return code == InputCode::add || code == InputCode::display || code == InputCode::next;
}
bool holds_after(InputCode code) { return code == InputCode::display || code == InputCode::next; }

constexpr std::string_view first_field = "RESNAME";
constexpr char not_defined_mark = 'X';
// Kept in the panel data from one input to the next. A first input stores 0, which is neither
// value and shows a blank mark, as 2 does.
constexpr std::uint16_t marked_not_defined = 1, marked_defined = 2;

}  // namespace

// "%ADD" gives add and "%FOO" unknown_command, which is answered with a message; text that does
// not start with a percent sign gives not_a_command.
InputCode code_of_command(const Text<8>& command) {
  if (command.raw().front() != '%') return InputCode::not_a_command;
  return command_of(command, command_words).value_or(InputCode::unknown_command);
}

// The handle is dropped even when closing fails, so the session is left without table, hold or key
// whatever is returned, and a second call just returns ok.
Result TableSession::close() {
  held = false;
  saved_key.clear();
  if (!table) return rc::ok;
  const Result closed = table->close();
  table.reset();
  // A handle that the queue server has forgotten is closed already.
  return handle_lost(closed) ? rc::ok : closed;
}

// Nothing can be logged under a name that the node refused, so the operator who ran it is told.
void TableUtility::on_not_opened(std::string_view /*name*/, Result failure, bool node_running) {
  if (!node_running) return;
  std::printf("Unknown error initializing, rc = %d\n", static_cast<int>(failure));
  std::fflush(stdout);
}

Result TableUtility::on_start(const Start&) {
  if (_CHKVER(core_level) != 0) {
    log(op::none, rc::core_not_running);
    return rc::core_not_running;
  }
  NetworkManagementSegment* segment = locate_segment<NetworkManagementSegment>();
  if (!segment) {
    log(op::none, msg::settings_missing, {.inserts = {logging::insert::network_settings}});
    return msg::settings_missing;
  }
  {
    // The name is copied under the segment's lock; sessions are later given default_name_ and need
    // no lock.
    std::scoped_lock lock(segment->head.lock);
    default_name_ = segment->*default_table_;
  }
  const std::optional<std::string> written = platform::message_text(message_file::labels, label::digits);
  if (!written) {
    log(op::none, logging::msg::no_product_name, {.inserts = {message_file::labels}});
    return logging::msg::no_product_name;
  }
  // Line ends behind the message text would otherwise reach DigitSet together with the digits.
  std::string_view text = *written;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  digits_ = DigitSet(text);
  // The conversions view this buffer as a whole record struct, so it must have the full record
  // length before the first command.
  record_.resize(kind_.record_length());
  return rc::ok;
}

Result TableUtility::on_stop() {
  Result closed = rc::ok;
  // A failure does not end the loop: the other tables are closed as well, and the first failure is
  // the one returned.
  for (auto& [sender, session] : table_sessions_) {
    if (const Result failure = session.close(); failure != rc::ok && closed == rc::ok) closed = failure;
  }
  table_sessions_.clear();
  forget_sessions();
  return closed;
}

void TableUtility::on_session_forgotten(const std::string& sender) {
  // A sender without a table session is no error, as serve_panel also calls this for sessions that
  // are only beginning.
  if (const auto session = table_sessions_.find(sender); session != table_sessions_.end()) {
    session->second.close();
    table_sessions_.erase(session);
  }
}

void TableUtility::serve_panel(Message input, ByteSpan panel, const PanelPlaces& places,
                               TemplateOptions layout) {
  ScreenHeader header = screen_data(*input)->header;
  InputCode code = classify(header);
  const std::string sender = input->MSGSRC.str();

  // Nobody waits for the answer of a session that has left: its table and hold go at once.
  if (code == InputCode::exit) {
    forget_session_of(*input);
    on_session_forgotten(sender);
    return;
  }

  places.zero = std::byte{0};
  const bool first = places.flags.has(PanelFlag::first_input);
  note_session_of(*input);
  if (first) {
    // A session that begins again begins with nothing open and nothing held.
    on_session_forgotten(sender);
    // The old entry has to be gone by now: try_emplace leaves an existing one alone, and its table
    // and hold would live on.
    table_sessions_.try_emplace(sender);
    std::ranges::fill(panel.first(places.blanked_at_first), std::byte{' '});
    places.saved_override = 0;
    places.table = default_name_;
    code = first_input_code(code);
  }
  // The mark is set from the saved value at each input: 1 gives the X, while 0 and 2 give blanks.
  if (places.saved_override == marked_not_defined) {
    places.override_mark[0] = not_defined_mark;
  } else {
    std::ranges::fill(places.override_mark, ' ');
  }
  const auto found = table_sessions_.find(sender);
  TableSession* session = found == table_sessions_.end() ? nullptr : &found->second;
  // Besides choosing the answer, this keeps the cases that dereference session from being reached
  // without one.
  if (!session) code = InputCode::no_session;
  // Behind page 1 only Enter and Escape are taken. A %DISPLAY typed on page 2 becomes refused,
  // falls to the default case and shows page 2 again.
  if (session && paged() && session->page != 1 && code != InputCode::enter && code != InputCode::escape)
    code = InputCode::refused;

  Answer answer;
  switch (code) {
    case InputCode::no_session:
      answer.message = rc::no_buffer;
      break;
    case InputCode::unknown_command:
      command_text_ = std::string(header.SDBCMD.raw());
      answer = {msg::command_not_known,
                {Insert::text(command_text_.c_str()), Insert::text(empty_text_.c_str())}};
      break;
    case InputCode::clear:
      std::ranges::fill(panel.first(places.blanked_by_clear), std::byte{' '});
      session->page = 1;
      put_cursor(header, first_field);
      answer.message = msg::panel_cleared;
      break;
    case InputCode::enter:
    case InputCode::escape:
      header.SDBCROW = header.SDBCPOS = 0;
      break;
    default:
      if (carries_out_a_command(code)) answer = carry_out(code, *session, header, places);
      // Anything else is shown again as it stands.
      break;
  }

  // Comes before the paging, which may still add stack_once to these flags.
  set_answer_flags(places.flags);
  if (paged() && session) {
    std::uint16_t& page = session->page;
    // Enter goes through pages 1, 2, 3 and back to 1; Escape goes 3, 2, 1 and is then answered
    // with no_previous_page. A first input turns no page.
    if (!first && code == InputCode::enter) {
      if (page == 3) {
        put_cursor(header, first_field);
        places.flags.set(PanelFlag::stack_once);
      }
      page = page == 3 ? 1 : page + 1;
    } else if (!first && code == InputCode::escape) {
      if (page == 1) {
        answer = {rc::no_previous_page, {}};
      } else {
        --page;
      }
    }
    header.SDBPTBL = page_panel(page);
  } else if (paged()) {
    header.SDBPTBL = page_panel(1);
  }
  header.SDBMSGF = "";
  header.SDBMSGNO = answer.message;
  header.SDBINSCNT = static_cast<std::uint16_t>(answer.inserts.size());
  header.SDBPDLEN = static_cast<std::uint32_t>(panel.size());
  header.SDBCALEN = 0;
  const ScreenOutput output{&header, panel.data(), nullptr,
                            answer.inserts.empty() ? nullptr : answer.inserts.data()};
  show(*input, output, &layout);
}

// The hold, key and override are booked only on success. After a failure, held stays as run_steps
// left it: a change refused for a bad field keeps its hold, while a display that fails has already
// given up the earlier one.
TableUtility::Answer TableUtility::carry_out(InputCode code, TableSession& session, ScreenHeader& header,
                                             const PanelPlaces& places) {
  error_ = 0;
  const Result result = run_steps(code, session, places);
  put_cursor(header, first_field);
  if (result == rc::ok) {
    session.held = holds_after(code);
    session.saved_key.assign(record_.begin(),
                             record_.begin() + static_cast<std::ptrdiff_t>(kind_.key_length()));
    places.saved_override = places.override_mark[0] == ' ' ? marked_defined : marked_not_defined;
    session.page = 1;
    return {success_message(code), {Insert::message(queues::insert::record)}};
  }
  return failure_answer(code, result, error_, session, header);
}

TableUtility::Answer TableUtility::failure_answer(InputCode code, Result result, std::uint16_t error,
                                                  TableSession& session, ScreenHeader& header) {
  // Answered ahead of the field failures because it concerns the positions together: the filter
  // conversion returns it with error 0, which points to no position.
  if (result == msg::too_many_text_keys) return {result, {Insert::text(empty_text_.c_str())}};
  if (!field_failure(result)) return {result, {}};
  // The empty answer carries rc::ok and no inserts, and the cursor stays on the first field, where
  // carry_out put it.
  if (result == msg::required_field_empty && !shows_empty_field(code)) return {};
  const std::span<const ErrorField> fields = kind_.fields();
  // A number past the end takes the last entry, so fields() must return at least one. The session
  // also turns to the field's page: an alert type refused on %ADD from page 1 brings up page 2
  // with the cursor on it.
  const ErrorField& field = fields[std::min<std::size_t>(error, fields.size() - 1)];
  put_cursor(header, field.field);
  session.page = field.page;
  const Insert named = field.insert != 0 ? Insert::message(field.insert) : Insert::text(empty_text_.c_str());
  return {result, {named, Insert::text(empty_text_.c_str()), Insert::text(empty_text_.c_str())}};
}

// The release comes first because it is meant for the table still open, before another name on the
// panel closes it. held is true only while a table is open, so on_table has a handle to use.
Result TableUtility::run_steps(InputCode code, TableSession& session, const PanelPlaces& places) {
  if (releases_first(code) && session.held) {
    if (const Result released = on_table(session, [](OpenQueue& table) { return table.release(); }))
      return released;
    session.held = false;
    session.saved_key.clear();
  }
  const Result valid = QEL_VARN(TerminatedName::terminated(places.table.raw()).data());
  // A name without a node and a system name pass as well; any other result ends the command with
  // the open table kept.
  if (valid != rc::ok && valid != rc::name_without_node && valid != rc::system_name) return valid;
  // Another name on the panel switches tables: the old one is closed, and its hold let go, before
  // the new one is opened.
  if (session.table && session.table_name != places.table) {
    if (const Result closed = session.close()) return closed;
  }
  if (!session.table) {
    OpenQueue& opened = session.table.emplace(name(), places.table.view());
    if (const Result failure = opened.result()) {
      // A handle that failed to open is not kept, so the next command tries to open the table
      // again.
      session.table.reset();
      return failure;
    }
    session.table_name = places.table;
    session.held = false;
    session.saved_key.clear();
  }
  return run_handler(code, session, places);
}

Result TableUtility::run_handler(InputCode code, TableSession& session, const PanelPlaces& places) {
  const ByteSpan record(record_);
  // Runs for the reads and erase too, since they need the key it packs. The result is judged per
  // command below, with error_ telling which field failed.
  const Result converted = kind_.to_record(places.screen, error_, record, digits_);
  // A copy, because the reads take the key and fill record in the same call, and %GETNEXT may have
  // to zero it.
  std::vector<std::byte> key(record.begin(),
                             record.begin() + static_cast<std::ptrdiff_t>(kind_.key_length()));
  switch (code) {
    case InputCode::add:
    case InputCode::change: {
      if (converted != rc::ok) return converted;
      if (const Result failure = kind_.check(record, error_)) return failure;
      return on_table(session, [&](OpenQueue& table) {
        return code == InputCode::add ? table.add(record) : table.write(record);
      });
    }
    case InputCode::display:
    case InputCode::erase:
      // Only a failure of the key keeps these from running.
      if (converted != rc::ok && error_ <= key_error) return converted;
      if (code == InputCode::erase)
        return on_table(session, [&](OpenQueue& table) { return table.remove(key); });
      if (const Result failure =
              on_table(session, [&](OpenQueue& table) { return table.read_for_update(key, record); }))
        return failure;
      break;
    default: {
      // An invalid or blank key reads from the first record.
      if (converted != rc::ok) std::ranges::fill(key, std::byte{0});
      if (const Result failure = on_table(
              session, [&](OpenQueue& table) { return table.read_next(key, record, false, {.hold = true}); }))
        return failure;
      break;
    }
  }
  // Only the two reads come this far; add, change and erase have returned and leave the screen
  // text as it was typed.
  kind_.to_screen(record, places.screen, digits_);
  return rc::ok;
}

template <class Request>
Result TableUtility::on_table(TableSession& session, Request request) {
  // The table must be open here, which run_steps sees to. The request may run twice, so it must
  // not use up what it captures.
  const Result result = request(*session.table);
  if (!handle_lost(result)) return result;
  // The queue server has started again: the handle, and any hold, went with it.
  session.table.reset();
  session.held = false;
  OpenQueue& opened = session.table.emplace(name(), session.table_name.view());
  if (const Result failure = opened.result()) {
    session.table.reset();
    return failure;
  }
  // Repeated once only: if this handle is lost as well, that result goes back to the caller.
  return request(opened);
}

}  // namespace qel::alerts
