// The life of an operator session, from its logo to its closing panel.
#pragma once

#include <thread>

#include "operator/qeloir01/definition_queues.h"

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
  Text<5> action_bar_keys_ = std::string_view("\x04\x00\x44\x0D\x1C", 5);  // a length, F10 and Enter
  Text<18> wake_up_name_;
  std::jthread watcher_;
};

}  // namespace qel::oi
