// What the three library utilities share (the table, move and verify utilities): a panel server that turns
// an operator's command into one request of the distribution family, sends it to the resource of its start
// text, holds the operator's screen until the answer comes or answers it at once, and answers every held
// screen when it stops. Every call goes through the traced calls of the support library, so that a failure
// is reported once, by LMALRT.
#pragma once

#include <list>

#include "distribution/library/library_screens.h"
#include "distribution/support/calls.h"
#include "distribution/support/clm_messages.h"
#include "qel/panel_server.h"

namespace qel::distribution {

using LibraryPanel = screen::QELLMDAT;

// The start text: the fields at their places.
struct UtilityStart {
  Text<18> table_queue;   // blank: none
  Text<18> member_queue;  // blank: none
  Text<18> target;        // where the requests go
};

// The room of a screen input and of a request or its answer.
inline constexpr std::size_t buffer_size = 524;

// One operator session whose screen is held, or one request in flight. A request entry names the session
// that sent it and holds no screen.
struct ScreenEntry {
  std::string session;             // the sender's name, as the core gives it
  Message screen;                  // the last screen input, answered later
  std::vector<std::byte> request;  // the request last built for it, then its answer; empty for none

  std::int16_t request_number() const;
};

using EntryList = std::list<ScreenEntry>;

class LibraryUtility : public PanelServer {
 protected:
  LibraryUtility(std::string_view name, TraceId main_routine)
      : PanelServer(name), main_routine_(main_routine) {}

  // A screen input whose status is 0, held in `entry`.
  virtual void on_command(ScreenEntry& entry) = 0;
  // An answer whose request number `entry` holds; the answer has replaced its request.
  virtual void on_answer(ScreenEntry& entry) = 0;
  // Each answer: before it is looked for, its text fields that a sender may end with a zero are blanked.
  virtual void end_answer_fields(ByteSpan answer) = 0;
  // Where answers are looked for: the screen list, or the move utility's request list.
  virtual EntryList& answer_list() { return screens_; }
  // The table utility answers some inputs at once, before its screen list sees them. True when done. The
  // input's panel area is whole.
  virtual bool answered_at_once(Message&) { return false; }

  // LMUADO: the sender's entry, made at the head of the screen list when it is new; it now holds `input`,
  // whose panel area is whole.
  ScreenEntry& LMUADO(Message input);
  // LMULDO: forgets the sender's entry, without an answer.
  void LMULDO(const MessageHeader& input);

  // The screen that `entry` holds, with its message number and message file; null when it holds none.
  ScreenData* held_screen(ScreenEntry& entry);
  // SCRNOU: answers the screen that `entry` holds with what it now says, and lets it go.
  void SCRNOU(ScreenEntry& entry, std::span<const Insert> inserts = {});
  // Answers with `message` of CLM.MSG.
  void answer(ScreenEntry& entry, Result message, std::span<const Insert> inserts = {});
  // The entry's request buffer: made, zeroed, when it has none.
  std::vector<std::byte>& request_buffer(ScreenEntry& entry);
  std::uint16_t next_request_number() { return ++request_number_; }
  // The request header with the own name as the resource to answer.
  void fill_header(ByteSpan request, std::string_view code, std::string_view function, std::uint16_t length);

  QueueUse& table_queue() { return table_; }
  QueueUse& member_queue() { return members_; }
  ResourceBlock& target() { return target_; }
  // The node's own name in the 9 characters of a library table key.
  const Node9& own_node() const { return own_node_; }

  // Answers to the requests first; the rest is the panel frame's.
  void serve(Message message) override;

  Context context_;
  EntryList screens_;

 private:
  Result on_start(const Start& start) override;
  void serve_screen(Message input) override;
  void on_session_forgotten(const std::string& sender) override;
  bool may_stop(Message&) override;
  void drain(Message message) override;
  Result on_stop() override;
  Timeout wait_time() const override { return idle_wait; }
  bool on_idle() override;

  void LMUFDT(Message answer);
  void LMUCLOI();

  TraceId main_routine_;
  QueueUse table_;
  QueueUse members_;
  ResourceBlock target_;
  Node9 own_node_;
  std::uint16_t request_number_ = 0;
};

// Eight characters of a command word, the same whatever their case.
bool is_command(const Text<8>& word, std::string_view command);

// The screen data as the library panel: the header at +0, the panel data behind it.
LibraryPanel& panel_of(ScreenData& screen);

template <class Record>
Record& record_in(std::vector<std::byte>& buffer) {
  return *reinterpret_cast<Record*>(buffer.data());
}

}  // namespace qel::distribution
