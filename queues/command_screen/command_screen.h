// What the two queue maintenance utilities share: a panel that begins with a queue's name, a table of
// commands, and a message line with inserts.
#pragma once

#include "qel/resource.h"
#include "qel/screen.h"

namespace qel::queues {

struct MessageLine {
  Result number = rc::ok;  // 0: none
  std::vector<LogInsert> inserts;
};

template <class Function>
struct Command {
  std::string_view name;
  Function function;
};

template <class Function, std::size_t count>
std::optional<Function> function_of(const Text<8>& command, const Command<Function> (&table)[count]) {
  for (const auto& [name, function] : table) {
    if (command == name) return function;
  }
  return std::nullopt;
}

bool is_queue_name(const RESNAME& name);

// Keeps what the output points at.
class ScreenAnswer {
 public:
  ScreenOutput make(const ScreenHeader& input, ByteView panel, MessageLine message);

 private:
  ScreenHeader header_;
  std::string panel_;
  MessageLine message_;
  std::vector<Insert> inserts_;
};

}  // namespace qel::queues
