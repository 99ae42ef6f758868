#include "security/utility/frame.h"

#include <charconv>

namespace qel::security {
namespace {

constexpr std::string_view asterisks = "********";
constexpr Timeout milliseconds_per_second = 1000;

bool leaves_the_view(const Name& command) {
  constexpr std::string_view leaving[] = {"%MENU", "%EXIT", "%SOFF", "%VIEW"};
  const bool names_a_view =
      command[0] != '%' && command[0] != ' ' && command[0] != '\0' && command != asterisks;
  return names_a_view || std::ranges::count(leaving, command.view()) != 0;
}

}  // namespace

// The start text may begin with the seconds to wait for a table.
Result SecurityUtility::on_start(const Start& start) {
  constexpr std::size_t most_digits = 3;
  std::uint16_t seconds = 0;
  std::from_chars(start.text.data(), start.text.data() + std::min(start.text.size(), most_digits), seconds);
  if (seconds != 0) table_wait_ = seconds * milliseconds_per_second;
  open_tables();
  return rc::ok;
}

Result SecurityUtility::on_stop() {
  close_tables();
  return rc::ok;
}

// The program ends as an idle one does, so that an input which is already on its way is not lost.
void SecurityUtility::leave(Message input) {
  close_tables();
  forget_sessions();
  left_ = true;
  acknowledge(std::move(input));
}

void SecurityUtility::serve_screen(Message input) {
  ScreenData& data = *screen_data(*input);
  header_ = data.header;
  if (leaves(header_)) return leave(std::move(input));
  if (header_.SDBFUNC != ScreenFunction::input) {
    SC_LOG_ERROR(*this, static_cast<Result>(header_.SDBFUNC.get()), input->MSGREASON, input->MSGTYPE,
                 input->MSGSRC);
    refuse(std::move(input), rc::not_served);
    return;
  }
  if (std::exchange(left_, false)) open_tables();

  const PanelArea area = panel_area();
  if (!knows_session_of(*input) || data.panel().size() < area.bytes.size()) {
    open_session(*input);
  } else if (leaves_the_view(header_.SDBCMD) ||
             (header_.SDBCMD == asterisks && profile_.asterisks == Asterisks::end)) {
    return leave(std::move(input));
  } else {
    copy_bytes(area.bytes, data.panel());
    area.flags.clear(PanelFlag::stack_once);
    if (!dispatch()) {
      refuse(std::move(input), rc::not_served);
      return;
    }
  }

  set_answer_flags(area.flags, held_.holding());
  header_.SDBPDLEN = area.bytes.size();
  header_.SDBMSGF = "";
  TemplateOptions layout = area.layout.options(true);
  const Result result = answer_screen(*input, {&header_, area.bytes.data()}, &layout);
  if (result != rc::ok) SC_LOG_ERROR(*this, result, 0, input->MSGTYPE, input->MSGSRC);
}

void SecurityUtility::open_session(const MessageHeader& input) {
  note_session_of(input);
  header_ = {};
  begin_view(header_);
  held_.drop();
  blank_panel();
  on_new_session();
}

bool SecurityUtility::dispatch() {
  const Name command = header_.SDBCMD;
  const bool plain_enter = header_.SDBKEY == screen_key::enter;
  cursor_field_ = header_.SDBCFLD;
  cursor_row_ = header_.SDBCROW;
  tell(0);

  const Name held = held_.take(header_);
  if (!held.blank()) put_cursor_first();
  if (command == asterisks) return profile_.asterisks == Asterisks::ignored;
  if (on_command(command)) return true;
  if (held.blank()) return on_enter(plain_enter);
  if (plain_enter) {
    header_.SDBCMD = held;
    on_confirmed(held);
  }
  return true;
}

std::optional<std::size_t> SecurityUtility::cursor_line(std::size_t first_line) {
  if (first_line + cursor_row_ < list_lines) return first_line + cursor_row_;
  tell(rc::cursor_not_on_a_line);
  return std::nullopt;
}

Result SecurityUtility::ask_server(void* request) const {
  Call block = call(security_server);
  return QEL_SECI(&block, request);
}

}  // namespace qel::security
