// The life of an operator session, from its logo to its closing panel.
#pragma once

#include <thread>

#include "operator/qeloir01/definition_queues.h"
#include "platform/dialog/dialog_manager.h"

namespace qel::oi {

class Session {
 public:
  // The block must have been claimed for this process.
  Session(DirectoryEntry& entry, SessionRecord& block);
  ~Session();

  // Tells the creator that the session has started, and waits to be let go.
  void report_start();
  // Gives the reason why the session could not begin, or 0.
  Result run();

 private:
  void define_variables();
  void open_wake_up();
  void watch_entry(const std::stop_token& stop);
  bool pass_logo();
  void begin_at(const Name& home_view);
  void run_round();
  void close();

  SessionContext context_;
  DefinitionQueues queues_{context_};
  // What the dialog manager is given and the session never looks at again.
  Text<9> attributes_ = "L25 L26";
  Text<4> mnemonics_ = "RX";
  // For ZKEYS: the count of the bytes that follow, and a character and a scan code for each key.
  static constexpr char f10_then_enter[] = {4, '\0', dialog::scan_code::f10, '\r', dialog::scan_code::enter};
  Text<5> action_bar_keys_ = std::string_view(f10_then_enter, sizeof f10_then_enter);
  Text<18> wake_up_name_;
  std::jthread watcher_;
};

}  // namespace qel::oi
