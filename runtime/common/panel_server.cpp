/*
 * Runs a utility that answers screen messages and remembers who has a session with it. Messages
 * enter through serve, which uses process-end notices to forget sessions, hands usable screen
 * input to serve_screen and refuses the rest; show sends the answer. UTIL_RUN puts a plain
 * callback behind the same path and keeps the memory behind its answer until that has been sent.
 * HeldCommand carries a command across a confirmation panel.
 */
#include "qel/panel_server.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/files/paths.h"
#include "qel/templates.h"
#include "runtime/common/print_prompt_screens.h"

namespace qel {

// The second set names the flags that are touched, and those of them missing from the first are
// cleared. Other flags, such as changed, stay as they were.
void set_usual_flags(Flags<PanelFlag>& flags) {
  using enum PanelFlag;
  flags.merge({tell_of_leaving, remove_panel},
              {tell_of_leaving, remove_panel, may_not_leave, clear_screen, display_only});
}

void set_usual_flags(Flags<PanelFlag>& flags, bool enter_stays_in_session) {
  set_usual_flags(flags);
  flags.set(PanelFlag::enter_stays_in_session, enter_stays_in_session);
}

void put_cursor(ScreenHeader& header, std::string_view field, std::uint16_t row) {
  header.SDBCFLD = field;
  header.SDBCROW = row;
  header.SDBCPOS = 0;
}

// The command and the panel must be saved before the confirmation panel's name overwrites the
// header.
void HeldCommand::hold(ScreenHeader& header, std::string_view confirmation_panel) {
  command_ = header.SDBCMD;
  panel_behind_ = header.SDBPTBL;
  header.SDBPTBL = confirmation_panel;
}

PanelName HeldCommand::take(ScreenHeader& header) {
  // The exchange empties the held command, so a second take returns a blank name and leaves the
  // header's panel alone.
  const PanelName held = std::exchange(command_, {});
  if (!held.blank()) header.SDBPTBL = panel_behind_;
  return held;
}

PromptReply reply_to_print_prompt(const ScreenHeader& header) {
  if (header.SDBPTBL != screen::panel::VNOIPC02) return PromptReply::none;
  if (header.SDBKEY == screen_key::escape) return PromptReply::cancelled;
  const bool plain_enter =
      header.SDBKEY == screen_key::enter && (header.SDBCMD.blank() || header.SDBCMD == "%OK");
  return plain_enter ? PromptReply::confirmed : PromptReply::none;
}

void PanelServer::show(const MessageHeader& input, const ScreenOutput& output,
                       TemplateOptions* panel_layout) {
  // An answer that cannot be sent ends the server with that failure.
  if (const Result failure = answer_screen(input, output, panel_layout)) end(failure);
}

// True only for the first input of a sender. Later inputs refresh the process number; a sender on
// another node gets 0, as its number would mean nothing among the processes here.
bool PanelServer::note_session_of(const MessageHeader& input) {
  const auto [session, added] = sessions_.try_emplace(input.MSGSRC.str());
  session->second = input.from_other_node() ? 0 : sending_process(&input);
  had_session_ = true;
  return added;
}

void PanelServer::forget_session_of(const MessageHeader& input) {
  had_session_ = true;
  if (const auto session = sessions_.find(input.MSGSRC.str()); session != sessions_.end()) forget(session);
}

void PanelServer::forget_sessions() {
  while (!sessions_.empty()) forget(sessions_.begin());
}

void PanelServer::forget(std::map<std::string, std::uint32_t>::iterator session) {
  // The name is copied because the erase destroys it, and the hook runs when the session is
  // already out of the map.
  const std::string sender = session->first;
  sessions_.erase(session);
  on_session_forgotten(sender);
}

void PanelServer::serve(Message message) {
  if (message->MSGTYPE == MessageType::process_ended) {
    const ProcessEndedData* ended = process_end_notice(*message);
    if (!ended) {
      refuse(std::move(message), rc::not_served);
      return;
    }
    for (auto session = sessions_.begin(); session != sessions_.end();) {
      // Forgetting a session invalidates its iterator, so the next one is taken first. The hook
      // must not remove that next session.
      const auto next = std::next(session);
      if (session->second == ended->process) forget(session);
      session = next;
    }
    return;
  }
  // The checks run in this order, each only while nothing has been refused: data in transfer form
  // has to be decoded before it can be looked at as a screen.
  Result refusal = message->MSGTYPE == MessageType::screen_input ? rc::ok : rc::not_served;
  if (refusal == rc::ok && message->form.has(FormFlag::transfer)) refusal = decode_screen(message);
  if (refusal == rc::ok && !screen_data(*message)) refusal = rc::bad_argument;
  if (refusal == rc::ok) return serve_screen(std::move(message));
  refuse(std::move(message), refusal);
}

void PanelServer::drain(Message message) {
  const Result reason = message->MSGTYPE == MessageType::screen_input ? rc::stopping : rc::not_served;
  refuse(std::move(message), reason);
}

namespace {

// The answer of the callback form points into what the callback kept, which goes once it has been sent.
class CallbackUtility : public PanelServer {
 public:
  explicit CallbackUtility(CommandCallback callback)
      : PanelServer(platform::upper_case(program_invocation_short_name)), callback_(callback) {}

  static CallbackUtility* running;

  void keep(std::shared_ptr<void> kept) { kept_.push_back(std::move(kept)); }

 private:
  void serve_screen(Message input) override {
    const auto own_name = TerminatedName::terminated(entry().name.raw());
    ScreenOutput output;
    // Input that carries a failure skips the callback and is answered with an empty output.
    if (input->MSGRC == rc::ok) {
      running = this;
      callback_(screen_data(*input), own_name.data(), &output);
      running = nullptr;
    }
    show(*input, output);
    // Only now may the kept memory go, since the output could point into it during show.
    kept_.clear();
  }

  CommandCallback callback_;
  std::vector<std::shared_ptr<void>> kept_;
};

CallbackUtility* CallbackUtility::running = nullptr;

}  // namespace

void keep_until_answered(std::shared_ptr<void> kept) {
  if (!CallbackUtility::running) std::abort();  // only a callback of UTIL_RUN may keep
  CallbackUtility::running->keep(std::move(kept));
}

int UTIL_RUN(CommandCallback callback) { return CallbackUtility(callback).run(); }

void init_tmplt_optns(const MessageHeader* message, TemplateOptions* options) noexcept {
  *options = TemplateOptions{.aligned = 1};
  // The assignment above also clears pointers and counters of an earlier request, so a caller must
  // set elements after this call, each time.
  options->header_words[0] = message->encode_representation;
  options->header_words[1] = message->MSGCODEPAGE;
  options->header_words[2] = message->selector;
}

}  // namespace qel
