/*
 * Runs an operator session from its logo through logon and a series of rounds to its closing
 * panel. The constructor ties the variables to the dialog manager and starts a watcher thread;
 * run() then opens the definition queues and repeats logon, when needed, and rounds until a stop.
 * In a round, ViewCycle prepares a view, the panel loop takes the input, and send_and_receive()
 * exchanges it with the destination. The session block is shared with other parts of the node, so
 * several of its fields are changed under the lock of the directory entry.
 */
#include "operator/qeloir01/session.h"

#include <mutex>

#include "operator/definitions/menus_screens.h"
#include "operator/launch/launch.h"
#include "operator/qeloilib/panels.h"
#include "operator/qeloilib/reporting.h"
#include "operator/qeloilib/views.h"
#include "operator/qeloir01/answer_wait.h"
#include "operator/qeloir01/logon.h"
#include "operator/qeloir01/panel_loop.h"
#include "operator/qeloir01/view_cycle.h"
#include "platform/core/node.h"
#include "qel/nls.h"

namespace qel::oi {
namespace {

constexpr std::string_view node_starting_view = screen::view::QELIRV00;
constexpr std::string_view node_started_view = screen::view::QELIRV04;
constexpr Timeout node_start_step = 500;
constexpr std::size_t command_length = 14;
constexpr unsigned closing_beeps = 2;
constexpr std::uint16_t no_code_page = 1;

}  // namespace

Session::Session(DirectoryEntry& entry, SessionRecord& block) : context_(entry, block) {
  const std::uint16_t code_page = QEL_GTCP();
  if (const Result failure = code_page == no_code_page ? rc::ok : QEL_STCP(code_page)) {
    log(context_, MessageType::start, msg::code_page_not_set, {term::setting_code_page, decimal(failure)});
  }
  define_variables();
  open_wake_up();
  // Started last, because the thread uses the wake-up name that open_wake_up() has just obtained.
  watcher_ = std::jthread([this](const std::stop_token& stop) { watch_entry(stop); });
}

Session::~Session() {
  // The request alone does not end the watcher, which may be asleep on the entry's lock;
  // wake_readers() makes it look at the token. The thread is joined when watcher_ is destroyed.
  // That member is declared last and so goes first, while the context and the wake-up name still
  // exist.
  watcher_.request_stop();
  wake_readers(context_.entry);
}

void Session::define_variables() {
  Variables& v = context_.variables;
  v.node = this_node();
  v.ends_node = session_ends_node() ? "Y" : "";
  std::vector<Binding> bindings{{"%WINDOW", v.window},
                                {"%DATE", v.date},
                                {"%TIME", v.time},
                                {"%NODE", v.node},
                                {"%ENDNODE", v.ends_node},
                                {"%VIEW", v.view},
                                {"%COMMAND", v.command_line},
                                {"%TITLE", v.title},
                                {"%MESSAGE", v.message},
                                {"%KEYS", v.legend},
                                {"%ERROR", v.error},
                                {"%AAB", v.action_choice},
                                {"%MENU", v.menu_choice},
                                {"%CNF", v.confirmation},
                                {"ZFLD", v.cursor.field},
                                {"ZCRS", v.cursor.position},
                                {"ZROW", v.cursor.row},
                                {"ZAFD", v.reported_cursor.field},
                                {"ZAFC", v.reported_cursor.position},
                                {"ZAFR", v.reported_cursor.row},
                                {"ZCMD", v.command, command_length},
                                {"ZRSP", v.response},
                                {"ZATR", attributes_},
                                {"ZMNC", mnemonics_}};
  for (std::size_t key = 0; key < definitions::function_keys; ++key) {
    // The variables are numbered from 1 and the array from 0, so key_commands[0] belongs to F1.
    bindings.emplace_back(dialog::function_key_variable(static_cast<int>(key) + 1), v.key_commands[key]);
  }
  for (Binding& binding : bindings) STDFIELD(context_, binding);

  if (ORMLSEMA4("VDEFINE ZKEYS C", writable_bytes_of(action_bar_keys_)) != dialog_code::ok) {
    TRACEMSG(context_, " error defining key stroke buffer ");
  }
  Bytes<256> scrolling;
  // Without a stored SCROLL value there is nothing to copy into the shared pool.
  if (ORMLSEMA4("VOBTAIN SCROLL P", writable_bytes_of(scrolling)) != dialog_code::ok) return;
  if (const DialogCode code = ORMLSEMA4("VUPDATE STXTZLIB S", writable_bytes_of(scrolling))) {
    TRACEMSG(context_, " Error updating STXTZLIB in share pool, rc is: " + decimal(code));
  }
}

void Session::open_wake_up() {
  const DialogCode code = ORMLSEMA4("VOBTAIN ZTMS S", writable_bytes_of(wake_up_name_));
  // A handle of 0 stands for failure. It is logged and stored all the same, and the session goes
  // on.
  const std::uint32_t handle = code == dialog_code::ok ? dialog::open_wake_up(wake_up_name_) : 0;
  if (handle == 0) {
    log(context_, MessageType::start, msg::call_failed,
        {term::opening_semaphore, term::wake_up, decimal(code)});
  }
  const Locked lock(context_.entry.lock);
  context_.block.wake_up_name = wake_up_name_;
  context_.block.wake_up_handle = handle;
}

// When QELOIR00 or the whole node dies, nobody else wakes a session that waits for a key.
void Session::watch_entry(const std::stop_token& stop) {
  const Locked lock(context_.entry.lock);
  // A wake-up may concern something else, so both conditions are tested again after each wait.
  while (!stop.stop_requested() && holds_session(context_.entry) && context_.entry.lock.wait(forever)) {
  }
  // Releases report_start(), which might otherwise wait for a creator that is gone. A plain stop
  // of the thread leaves held_back as it is.
  if (!holds_session(context_.entry) || platform::node_gone()) context_.block.held_back.clear();
  dialog::clear_wake_up(wake_up_name_);
}

void Session::report_start() {
  {
    const Locked lock(context_.entry.lock);
    if (CHKSTOP(context_)) return;
    // Set before program_busy is cleared: a creator that answers the clearing at once would
    // otherwise have its release overwritten, and the wait below would not end.
    context_.block.held_back.set();
    context_.block.program_busy.clear();
  }
  // Waits outside the lock, which watch_entry() needs before it can release this wait.
  context_.block.held_back.wait();
}

Result Session::run() {
  SETLIB(context_, context_.settings.panel_directory.str().append(definitions::system_panel_library));
  if (!pass_logo()) return rc::ok;
  DELPAN(context_);
  // Comes before any logon, so a session that cannot read its definitions ends without having
  // asked for a user.
  if (const Result failure = queues_.open()) return failure;
  context_.block.flags.set(SessionFlag::sound_on);

  while (!CHKSTOP(context_)) {
    // Tested in each turn, so a sign-off leads back to the logon and does not end the session.
    if (!context_.logged_on) {
      forget_view(context_);
      // Without security nobody is asked, and the blank name selects the home view from the
      // settings. No value at all means that the session is to end.
      const std::optional<Name> home_view = context_.security_active() ? log_on(context_) : Name("");
      if (!home_view) break;
      begin_at(home_view->blank() ? context_.settings.home_view : *home_view);
    }
    try {
      run_round();
    } catch (const ViewFailure& failure) {
      // A failed view ends only its round; the loop goes on with the next one.
      OIF880(context_, failure);
    }
  }
  close();
  return rc::ok;
}

bool Session::pass_logo() {
  if (CHKSTOP(context_)) return false;
  if (context_.node.head.flags.has(NodeFlag::no_logo)) return true;
  context_.panel_to_show = panel::logo;
  OPTIMIZE(context_, panel::logo);
  refresh_window_line(context_);
  DELPAN(context_);
  // No answer counts as a plain Enter.
  const DialogCode code = WRITEPAN(context_) ? READPAN(context_).value_or(dialog_code::ok) : dialog_code::ok;
  if (CHKSTOP(context_)) return false;
  if (code != dialog_code::escape && code != dialog_code::read_cancelled) return true;
  // Escape on the logo asks for a stop of this very session, by its own name. run() then returns
  // ok, since this is no failure to begin.
  Call block = context_.call(context_.name.view());
  const StartBlock stop;
  QEL_STOP_REQ(&block, &stop);
  return false;
}

void Session::begin_at(const Name& home_view) {
  context_.logged_on = true;
  context_.variables.command = "";
  context_.stack.reset(context_.next_view = home_view);
  if (!context_.block.flags.has(SessionFlag::primary) || context_.node.node_type != terminal_node_type)
    return;
  // Only the primary session of a terminal node gets here. The starting view is put on top of the
  // home view, which stays beneath it on the stack.
  context_.stack.push(context_.next_view = node_starting_view);
  const RelaySegment* relay = locate_segment<RelaySegment>();
  if (!relay || !relay->flags.has(RelayFlag::relaying) || !relay->flags.has(RelayFlag::start_awaited)) return;
  // Waits in short steps, so that a stop is noticed even if the start never finishes.
  while (!relay->flags.has(RelayFlag::start_finished) && !CHKSTOP(context_, node_start_step)) {
  }
  context_.next_view = node_started_view;
}

void Session::run_round() {
  ViewCycle(context_, queues_).run();
  const bool entered = context_.conversation.first_input;
  // display() blanks the command again, so the view's name reaches the destination only when the
  // panel is skipped below.
  if (entered) context_.variables.command = context_.variables.view.view();
  if (entered && context_.view.process_panel == definitions::no && context_.has_destination()) {
    trace_if_on(context_, Note::panel_not_processed, {context_.variables.view.str()});
  } else if (run_panel_loop(context_) != Step::send) {
    return;
  }
  // Checked again because a stop may have come since the input was read.
  if (!CHKSTOP(context_)) send_and_receive(context_);
}

void Session::close() {
  end_conversation(context_);
  // A session that ends at the logon panel has nobody to log off.
  if (context_.security_active() && context_.logged_on) LOGOFF(context_);
  context_.variables.refresh_seconds = 0;
  SETREFRESH(context_);
  context_.panel_to_show = panel::closing;
  DELPAN(context_);
  WRITEPAN(context_);
  // %BELL may have switched the sound off, and the closing beeps are meant to be heard.
  context_.block.flags.set(SessionFlag::sound_on);
  BEEP(context_, closing_beeps);
  queues_.close();
  forget_view(context_);
  trace_if_on(context_, Note::session_ends);
  CLEARSCRN(context_);
}

}  // namespace qel::oi
