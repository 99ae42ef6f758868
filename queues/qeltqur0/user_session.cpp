#include "queues/qeltqur0/user_session.h"

#include <cstdio>

#include "qel/nls.h"
#include "qel/panel_server.h"
#include "qel/queue_setup.h"

namespace qel::queues {
namespace {

namespace mark {
constexpr std::string_view none = "";
constexpr std::string_view chosen = ">";
constexpr std::string_view done = "*";
constexpr std::string_view failed = "?";
}  // namespace mark

// What the lock-type column shows beside the server's own types.
constexpr std::string_view closed = "5";
constexpr std::string_view not_known = "6";

std::string message_identifier(Result result) {
  char text[16];
  std::snprintf(text, sizeof text, "VOM%04d", result);
  return text;
}

LockFix fix_for(const QueueUser& user, bool closing) {
  if (closing) return LockFix::close_handle;
  const bool has_queue_lock =
      user.lock_type == lock_type::queue_locked || user.lock_type == lock_type::locked_and_held;
  return has_queue_lock ? LockFix::drop_queue_lock : LockFix::drop_hold;
}

}  // namespace

Result UserSession::serve(UserScreen& screen) {
  const bool has_command = screen.header.SDBCMD[0] == '%';
  panel_.queue = has_command ? screen.panel.queue : "";
  // Lists that this run of the program has not given to this session are no longer there.
  if (!has_command || !table_ || screen.carried != table_->carried_area()) start_afresh();
  const Result message = has_command ? carry_out(screen.header) : rc::ok;

  table_->draw();
  panel_.flags = screen.panel.flags;
  set_usual_flags(panel_.flags);
  screen.panel = panel_;
  screen.carried = table_->carried_area();
  return message;
}

Result UserSession::carry_out(const ScreenHeader& input) {
  const Text<8>& command = input.SDBCMD;
  if (command == "%LISTUAB") return list_users();
  if (command == "%CLOSETM" || command == "%UNLOCKT") return fix_marked(command == "%CLOSETM");
  if (command == "%MARKITM") return toggle_mark(input.SDBCFLD);
  if (command == "%UNMARKT") return clear_marks();
  if (command != "%FORWARD" && command != "%BACKWAR") return rc::command_not_known;
  table_->page(command == "%FORWARD" ? PageDirection::forward : PageDirection::backward);
  return rc::ok;
}

void UserSession::start_afresh() {
  table_.emplace(panel_);
  panel_.state = "";
}

Result UserSession::list_users() {
  if (QEL_VARN(panel_.queue.data()) == rc::invalid_name) return rc::invalid_name;
  start_afresh();
  Call call = utility_.call(panel_.queue.view());
  QueueUserList list;
  if (const Result failure = QEL_TQ_LSTUSR(&call, &list)) return failure;
  for (const QueueUser& user : std::span(list.users.get(), list.count)) table_->append(user);
  if (list.block) QEL_FREEMAIN(list.block);
  panel_.state = std::to_string(static_cast<int>(list.state.get()));
  return msg::users_listed;
}

Result UserSession::toggle_mark(const Text<8>& cursor_field) {
  for (std::size_t line = 0; line < visible_users; ++line) {
    const std::size_t row = table_->marks.row_at(line);
    if (cursor_field != "RSNAME" + std::to_string(line) || table_->resources[row].empty()) continue;
    const bool was_chosen = table_->marks[row] == mark::chosen;
    table_->marks.set(row, was_chosen ? mark::none : mark::chosen);
    return was_chosen ? msg::user_unmarked : msg::user_marked;
  }
  return rc::cursor_not_on_a_line;
}

Result UserSession::clear_marks() {
  for (std::size_t row = 0; row < table_->size(); ++row) table_->marks.set(row, mark::none);
  return msg::user_marks_cleared;
}

Result UserSession::fix_marked(bool closing) {
  if (panel_.queue.blank()) return rc::bad_queue_name;
  const auto state = QueueState(std::atoi(panel_.state.str().c_str()));
  if (state != QueueState::available && state != QueueState::locked) return msg::users_not_listed_yet;

  bool any_marked = false, all_fixed = true;
  for (std::size_t row = 0; row < table_->size(); ++row) {
    if (table_->marks[row] != mark::chosen) continue;
    any_marked = true;
    all_fixed &= fix(row, closing);
  }
  if (!any_marked) return msg::no_user_marked;
  if (closing) return all_fixed ? msg::users_closed : msg::users_not_all_closed;
  return all_fixed ? msg::users_unlocked : msg::users_not_all_unlocked;
}

bool UserSession::fix(std::size_t row, bool closing) {
  const QueueUser user = table_->user(row);
  QueueLockFix request{fix_for(user, closing), user};
  Call call = utility_.call(panel_.queue.view());
  Result result = QEL_TQ_FIXLOCK(&call, &request);
  if (result == rc::queue_not_open || result == rc::queue_user_gone) result = rc::no_such_queue_user;

  const bool fixed = result == rc::ok;
  const bool is_closed = result == rc::no_such_queue_user || (fixed && closing);
  const bool is_open = fixed || result == rc::no_such_lock;
  table_->marks.set(row, fixed ? mark::done : mark::failed);
  table_->lock_types.set(row, is_closed ? closed : is_open ? lock_type::open : not_known);
  table_->errors.set(row, fixed ? "" : message_identifier(result));
  return fixed;
}

}  // namespace qel::queues
