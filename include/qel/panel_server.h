// The frame of an operator utility (VARUVARI): a server behind panels. An operator session sends it screen
// input, and it answers each input with the screen to show next. A whole one, beside its screen file
// qelhello.screens, which gives the panel's struct and names (docs/architecture.md shows both):
//
//   #include "operator/qelhello/qelhello_screens.h"  // made by the build from qelhello.screens
//
//   using HelloPanel = qel::screen::QELHELLO;
//   enum class Word { clear };
//   constexpr qel::CommandWord<Word> words[] = {{"%CLEAR", Word::clear}};
//
//   class Hello : public qel::PanelServer {
//    public:
//     Hello() : PanelServer("QELHELLO.QELNODE") {}
//    private:
//     void serve_screen(qel::Message input) override {
//       qel::Screen<HelloPanel> screen(*qel::screen_data(*input));
//       if (qel::command_of(screen.header.SDBCMD, words) == Word::clear) screen.panel = {};
//       qel::put_cursor(screen.header, HelloPanel::field::NAME);
//       qel::set_usual_flags(screen.panel.flags);
//       show(*input, screen.output(qel::rc::ok));
//     }
//   };
//   int main(int argc, char** argv) { return Hello().run(argc, argv); }
//
// A utility that keeps something for each operator derives from SessionServer<Session> instead and asks
// session_of(*input) for it. A family of utilities gives the frame a UtilityProfile (the view where a session
// begins, the field where the cursor starts, whether Enter turns its pages) and serves its own commands.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>

#include "qel/resource.h"
#include "qel/screen.h"

namespace qel {

// ---- What the answer to an input sets ----

// The panel flags of every answer: tell the utility when the operator leaves, remove the panel rather than
// clear the screen, and let the operator leave and type. The second form also says whether Enter without a
// command stays in the session; a utility that turns pages, or waits for a confirmation, wants it sent.
void set_usual_flags(Flags<PanelFlag>& flags);
void set_usual_flags(Flags<PanelFlag>& flags, bool enter_stays_in_session);

// Puts the cursor at the start of `field`, on line `row` of a list.
void put_cursor(ScreenHeader& header, std::string_view field, std::uint16_t row = 0);

// ---- Commands ----

// A command word, a panel, view or field name: eight characters, blank-filled.
using PanelName = Text<8>;

// A row of a utility's table of command words.
template <class Command>
struct CommandWord {
  std::string_view word;
  Command command;
};

template <class Command>
std::optional<Command> command_of(const PanelName& word, std::span<const CommandWord<Command>> words) {
  for (const CommandWord<Command>& row : words) {
    if (word == row.word) return row.command;
  }
  return std::nullopt;
}

template <class Command, std::size_t count>
std::optional<Command> command_of(const PanelName& word, const CommandWord<Command> (&words)[count]) {
  return command_of(word, std::span<const CommandWord<Command>>(words));
}

// A command that waits behind a confirmation panel: Enter there carries it out, any other input drops it.
class HeldCommand {
 public:
  // Keeps the input's command and panel, and shows `confirmation_panel` instead.
  void hold(ScreenHeader& header, std::string_view confirmation_panel);
  // For the next input: the command that was held, with the header back on the panel where it was held,
  // or blank when nothing was. Either way nothing is held afterwards.
  PanelName take(ScreenHeader& header);
  bool holding() const { return !command_.blank(); }
  void drop() { command_ = {}; }

 private:
  PanelName command_;
  PanelName panel_behind_;
};

// ---- The areas of an input and its answer ----

struct NoCarriedArea {};

// A copy of a screen input with areas of their full size, to be made into the answer. What the input lacks
// keeps the records' default values.
template <class Panel, class Carried = NoCarriedArea>
struct Screen {
  explicit Screen(ScreenData& input) : header(input.header) {
    copy_bytes(writable_bytes_of(panel), input.panel());
    if constexpr (has_carried_area) copy_bytes(writable_bytes_of(carried), input.carried());
  }

  // Points at this object.
  ScreenOutput output(Result message) {
    header.SDBPDLEN = sizeof panel;
    header.SDBCALEN = has_carried_area ? sizeof carried : 0;
    header.SDBMSGNO = message;
    header.SDBINSCNT = 0;
    header.SDBCPOS = 0;
    return {&header, &panel, has_carried_area ? &carried : nullptr};
  }

  static constexpr bool has_carried_area = !std::is_same_v<Carried, NoCarriedArea>;

  ScreenHeader header;
  Panel panel;
  [[no_unique_address]] Carried carried;
};

enum class PromptReply { none, confirmed, cancelled };

// What an input says to the print prompt; `none` also when that is not on the screen.
PromptReply reply_to_print_prompt(const ScreenHeader& header);

// ---- The frame ----

// What a utility says of itself.
struct UtilityProfile {
  std::string_view name;              // its resource, for a run from a shell
  std::string_view view = {};         // where a new session begins
  std::string_view first_field = {};  // the cursor's place on a fresh panel
  bool enter_turns_pages = false;     // Enter without a command comes to the utility
};

// The operator leaves the view, or has left it.
inline bool leaves(const ScreenHeader& header) {
  return header.SDBFUNC == ScreenFunction::leave_asked || header.SDBFUNC == ScreenFunction::left;
}

// Takes screen input (type 9) whole, in this node's representation, and gives it to serve_screen(); refuses
// every other message, and screen input behind a stop. It knows each operator session by its sender, from
// the first input until the session leaves or its process ends; a program that is defined as told of deaths
// learns of the second.
class PanelServer : public Server {
 public:
  explicit PanelServer(const UtilityProfile& profile, Timeout idle_time = forever)
      : Server(profile.name, idle_time),
        view_(profile.view),
        first_field_(profile.first_field),
        enter_turns_pages_(profile.enter_turns_pages) {}
  explicit PanelServer(std::string_view name, Timeout idle_time = forever)
      : PanelServer(UtilityProfile{.name = name}, idle_time) {}

 protected:
  // Gets an input that has a whole screen header, and answers it with show().
  virtual void serve_screen(Message input) = 0;
  // Told of each session that is forgotten: one that left, one whose process ended, each of
  // forget_sessions().
  virtual void on_session_forgotten(const std::string& /*sender*/) {}

  // A failure to answer ends the program.
  void show(const MessageHeader& input, const ScreenOutput& output, TemplateOptions* panel_layout = nullptr);

  // Takes note of the sender of `input`. True when it is a new session.
  bool note_session_of(const MessageHeader& input);
  bool knows_session_of(const MessageHeader& input) const { return sessions_.contains(input.MSGSRC.str()); }
  void forget_session_of(const MessageHeader& input);
  void forget_sessions();
  bool has_sessions() const { return !sessions_.empty(); }
  // Whether a session has come since the program started.
  bool had_session() const { return had_session_; }

  // A new session's first panel: the profile's view, with the cursor on its first field.
  void begin_view(ScreenHeader& header) const {
    header.SDBVIEW = view_;
    put_cursor_first(header);
  }
  void put_cursor_first(ScreenHeader& header) const { put_cursor(header, first_field_); }
  // The usual flags of an answer. Enter comes to the utility when it turns pages, or when it waits for the
  // operator to confirm a command.
  void set_answer_flags(Flags<PanelFlag>& flags, bool waits_for_confirmation = false) const {
    set_usual_flags(flags, !(enter_turns_pages_ || waits_for_confirmation));
  }

  void serve(Message message) override;
  void drain(Message message) override;

 private:
  void forget(std::map<std::string, std::uint32_t>::iterator session);

  std::string_view view_;
  std::string_view first_field_;
  bool enter_turns_pages_;
  std::map<std::string, std::uint32_t> sessions_;  // their processes; 0 for one of another node
  bool had_session_ = false;
};

// A utility that keeps a `Session` for each operator session. A `Session` is made from the utility, as a
// Resource, and whatever else session_of() is given. It ends when it is idle, but not before the first
// session has come and gone, and never while it serves one.
template <class Session>
class SessionServer : public PanelServer {
 public:
  using PanelServer::PanelServer;

 protected:
  template <class... Extra>
  Session& session_of(const MessageHeader& input, const Extra&... extra) {
    note_session_of(input);
    return kept_.try_emplace(input.MSGSRC.str(), *this, extra...).first->second;
  }

  void on_session_forgotten(const std::string& sender) override { kept_.erase(sender); }

  Timeout wait_time() const override { return had_session() && !has_sessions() ? usual_idle_time : forever; }

  Result on_stop() override {
    forget_sessions();
    return rc::ok;
  }

 private:
  std::map<std::string, Session> kept_;
};

// ---- The callback form ----

// Fills `output` with pointers into `input` or to what keep_until_answered() made; left empty, it gives a
// blank answer. The result is not passed on. Take the input's areas from `input`, which knows their sizes.
using CommandCallback = Result (*)(ScreenData* input, const char* own_name, ScreenOutput* output);

// The whole life of a utility that is one such function: a PanelServer that hands each input that carries
// no result to the callback and shows what it filled in. Run from a shell, the resource is named after the
// program. Returns the exit code.
int UTIL_RUN(CommandCallback callback);

// The options for converting what `message` brings by a template of the program's own: cleared, with the
// internal form aligned, and with the representation words of the message's header. The caller then points
// them at its template.
void init_tmplt_optns(const MessageHeader* message, TemplateOptions* options) noexcept;

// Called from the callback of UTIL_RUN: a `T`, which the answer may point into, and which lives until the
// answer has been sent.
void keep_until_answered(std::shared_ptr<void> kept);

template <class T, class... Arguments>
T& keep_until_answered(Arguments&&... arguments) {
  auto kept = std::make_shared<T>(std::forward<Arguments>(arguments)...);
  T& made = *kept;
  keep_until_answered(std::move(kept));
  return made;
}

}  // namespace qel
