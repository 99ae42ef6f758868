/*
 * Carries out one operator command and tells the panel loop, through a Step, whether to read
 * again, send to the destination or change the view. A Dispatcher is built for a single command
 * and keeps its outcome in step_, which starts as read_again, so a handler that merely shows
 * something need not touch it. run() picks help, a handler from the table, the destination or a
 * view name. Handlers that quit the view go through leave() first and choose the next view only
 * when it returns true.
 */
#include "operator/qeloir01/commands.h"

#include <charconv>

#include "operator/qeloilib/keys.h"
#include "operator/qeloilib/panels.h"
#include "operator/qeloilib/reporting.h"
#include "operator/qeloilib/views.h"
#include "operator/qeloir01/alert_list.h"
#include "platform/core/node.h"

namespace qel::oi {
namespace {

constexpr Cursor on_command_line{"%COMMAND"};

class Dispatcher {
 public:
  explicit Dispatcher(SessionContext& context) : context_(context) {}

  Step dispatch() {
    trace_if_on(context_, Note::command, {word_.str()});
    run();
    // Also after a refusal, whose notice names the command: a line that stayed would be typed onto.
    if (step_ != Step::send) variables_.cursor = {variables_.cursor.field};
    // Blanked after run(), because %REFRESH takes its operand from this line and not from the
    // command.
    variables_.command_line = "";
    return step_;
  }

 private:
  struct Command {
    std::string_view name;
    std::string_view help_panel;
    void (Dispatcher::*action)();
  };

  void run() {
    // The blank at the end of each name makes starts_with compare a whole word: "%TRACEP" does not
    // match "%TRACE ", whatever the order of the rows.
    static constexpr Command commands[] = {
        {"%ABORT ", screen::panel::HELPABRT, &Dispatcher::stop_node},
        {"%ALRT ", screen::panel::HELPALRT, &Dispatcher::alerts},
        {"%BELL ", screen::panel::HELPBELL, &Dispatcher::switch_sound},
        {"%ERASE ", screen::panel::HELPERAS, &Dispatcher::erase},
        {"%EXHELP ", screen::panel::HELPEXHP, &Dispatcher::extended_help},
        {"%EXIT ", screen::panel::HELPEXIT, &Dispatcher::go_back},
        {"%FLAGS ", screen::panel::HELPFLAG, &Dispatcher::show_flags},
        {"%HELPIND ", screen::panel::HELPINDX, &Dispatcher::help_index},
        {"%KEYSHEL ", screen::panel::HELPKEYS, &Dispatcher::keys_help},
        {"%MORE ", screen::panel::HELPMORE, &Dispatcher::more_keys},
        {"%LOG ", screen::panel::HELPLOG, &Dispatcher::switch_log},
        {"%MENU ", screen::panel::HELPMENU, &Dispatcher::go_home},
        {"%PID ", screen::panel::HELPPID, &Dispatcher::show_process},
        {"%REFRESH ", screen::panel::HELPRFSH, &Dispatcher::OIF817},
        {"%SOFF ", screen::panel::HELPSOFF, &Dispatcher::leave_and_sign_off},
        {"%TERM ", screen::panel::HELPTERM, &Dispatcher::show_name},
        {"%TRACE ", screen::panel::HELPTRCE, &Dispatcher::switch_tracing},
        {"%TRACEP ", screen::panel::HELPTRCP, &Dispatcher::switch_panel_names},
        {"%VIEW ", screen::panel::HELPVIEW, &Dispatcher::go_to_directory}};

    // The order of the tests decides. An unknown word with % is passed on even if a question mark
    // follows it. "%LOG ?" shows the help for %LOG without switching the log, and "ABC?" shows the
    // general command panel instead of going to a view. "%LOG?" lacks the blank, so it counts as
    // unknown.
    const std::string_view text = variables_.command.raw();
    const bool asks_for_help = text.find('?') != text.npos;
    const auto command =
        std::ranges::find_if(commands, [&](const Command& c) { return text.starts_with(c.name); });
    const bool known = command != std::end(commands);
    if (!known && text.starts_with('%')) {
      pass_on();
    } else if (asks_for_help) {
      POPUP(context_, known ? command->help_panel : panel::commands);
    } else if (known) {
      (this->*command->action)();
    } else if (leave()) {
      context_.next_view = word_;
    }
  }

  // True when the view is left. Otherwise it stays, or its destination is asked for its consent.
  bool leave() {
    // Unsaved input is confirmed first, and a refusal there changes nothing. After that the flags
    // decide: without may_not_leave the conversation ends at once; with it and tell_of_leaving the
    // request goes to the destination; with may_not_leave alone a pop-up refuses. Only the first
    // case returns true, so callers do not move the view stack while the destination is still
    // being asked.
    Conversation& conversation = context_.conversation;
    const bool unsaved = context_.data_changed || conversation.flags.has(PanelFlag::confirm_leaving);
    if (unsaved && !confirmed(context_, panel::confirm_leaving)) return false;
    trace_if_on(context_, Note::leave_check, {variables_.view.str()});
    if (!conversation.flags.has(PanelFlag::may_not_leave)) {
      end_conversation(context_);
      step_ = Step::change_view;
    } else if (conversation.flags.has(PanelFlag::tell_of_leaving)) {
      conversation.function = ScreenFunction::leave_asked;
      step_ = Step::send;
    } else {
      POPUP(context_, panel::may_not_leave);
    }
    return step_ == Step::change_view;
  }

  // The stack moves only after leave() has agreed, so a refused %EXIT keeps the present view on
  // it.
  void go_back() {
    if (leave()) VIEWSTACK(context_, StackMove::pop);
  }
  void go_home() {
    if (leave()) VIEWSTACK(context_, StackMove::reset);
  }
  void go_to_directory() {
    if (leave()) context_.next_view = view_directory;
  }
  void leave_and_sign_off() {
    if (leave()) sign_off(context_);
  }

  // A word that is unknown here is an error only when there is no destination to receive it.
  void pass_on() {
    if (context_.has_destination()) {
      step_ = Step::send;
    } else {
      complain(note_text(context_, Note::unknown_command, {word_.str()}));
    }
  }

  // The cursor goes to the command line only if the command was entered there; otherwise it keeps
  // its field, and dispatch() merely resets the place within it.
  void complain(const std::string& text) {
    show_notice(context_, panel::error, text);
    if (context_.command_line_used) variables_.cursor = on_command_line;
  }

  void erase() {
    // The destination is tested before the question is put, so without one the operator is not
    // asked and nothing happens.
    if (!context_.has_destination() || !confirmed(context_, panel::confirm_erase)) return;
    // Replaces the whole command, so that anything typed after the word is not part of what is
    // sent.
    variables_.command = "%ERASE";
    step_ = Step::send;
  }

  // The node is stopped by starting the stopper resource. node_stop_asked is set only when that
  // start is accepted: a second %ABORT then does nothing, while after a failure the operator can
  // try again.
  void stop_node() {
    if (context_.node_stop_asked || !confirmed(context_, panel::confirm_node_stop)) return;
    const RESNAME stopper = canonical_name(system_name::stopper);
    Call block = context_.call(stopper.view());
    const StartBlock start;
    const Result failure = QEL_START_REQ(&block, &start);
    context_.node_stop_asked = failure == rc::ok;
    variables_.message = message_text(context_, failure == rc::ok ? msg::node_stop_asked : failure);
    if (failure != rc::ok) {
      log(context_, MessageType::stop, msg::start_failed,
          {term::stop_resource, stopper.str(), decimal(failure)});
    }
  }

  // %REFRESH
  void OIF817() {
    // Three digits give at most 999, so the conversion cannot overflow the 16-bit interval.
    constexpr std::size_t most_digits = 3;
    std::string_view value = variables_.command_line.raw().substr(Name::size());
    // Both searches give npos when they find nothing, and std::min turns that into a usable
    // length: an operand of blanks becomes empty, and one without a closing blank is taken to its
    // end or to the digit limit.
    value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
    value = value.substr(0, std::min(value.find(' '), most_digits));
    // Starts with the interval in force. An empty operand leaves from_chars at the end of its
    // range, which passes the test below, so a bare %REFRESH reports the present interval. "30"
    // sets 30, and "3x" is refused because the conversion stops before the x.
    std::uint16_t seconds = variables_.refresh_seconds;
    if (std::from_chars(value.data(), value.data() + value.size(), seconds).ptr !=
        value.data() + value.size()) {
      return complain(message_text(context_, msg::bad_refresh_interval));
    }
    // Needs no SETREFRESH here: the step stays read_again, and display() sets the timer before the
    // next panel.
    variables_.refresh_seconds = seconds;
    variables_.message = note_text(context_, Note::refresh_interval, {decimal(seconds)});
    variables_.cursor = {};
  }

  void show_help(const Name& help_panel, Result otherwise) {
    if (!help_panel.blank()) return EXTHELP(context_, help_panel.view());
    show_notice(context_, panel::information, message_text(context_, otherwise));
  }
  void extended_help() { show_help(context_.panel_table.extended_help, msg::no_extended_help); }
  void help_index() { show_help(context_.panel_table.help_index, msg::no_help_index); }
  void keys_help() { KEYSHELP(context_); }
  void more_keys() { variables_.legend = context_.legend.next(); }
  void alerts() { show_alerts(context_); }

  void show_flags() {
    const auto bit = [this](PanelFlag flag) { return decimal(context_.conversation.flags.has(flag)); };
    TRACE(context_, Note::leaving_flags, {bit(PanelFlag::tell_of_leaving), bit(PanelFlag::may_not_leave)});
    TRACE(context_, Note::screen_flags, {bit(PanelFlag::clear_screen), bit(PanelFlag::remove_panel)});
    TRACE(context_, Note::reading_flags,
          {bit(PanelFlag::enter_stays_in_session), bit(PanelFlag::display_only)});
    TRACE(context_, Note::confirmation_flag, {bit(PanelFlag::confirm_leaving)});
  }
  void show_process() {
    TRACE(context_, Note::process, {decimal(platform::process_id(platform::this_process()))});
  }
  void show_name() { TRACE(context_, Note::session_name, {context_.name.str()}); }

  void switch_sound() {
    const bool on = !context_.block.flags.has(SessionFlag::sound_on);
    context_.block.flags.set(SessionFlag::sound_on, on);
    trace_if_on(context_, on ? Note::sound_on : Note::sound_off);
  }
  // The flag is flipped inside the condition, so the note tells the new state; the two switches
  // below work likewise.
  void switch_log() { TRACE(context_, (context_.logging ^= true) ? Note::log_on : Note::log_off); }
  void switch_tracing() {
    TRACE(context_, (context_.tracing ^= true) ? Note::tracing_on : Note::tracing_off);
  }
  void switch_panel_names() {
    char shown = (context_.panel_names_shown ^= true) ? '1' : '0';
    ORMLSEMA4("VUPDATE %SHOWID P", writable_bytes_of(shown));
  }

  SessionContext& context_;
  // Members are initialised in the order of their declaration, so context_ must stay before this
  // one and this one before word_, which reads the command through it.
  Variables& variables_ = context_.variables;
  const Name word_ = variables_.command.raw();
  Step step_ = Step::read_again;
};

}  // namespace

Step dispatch_command(SessionContext& context) { return Dispatcher(context).dispatch(); }

}  // namespace qel::oi
