// What the two queue maintenance utilities share: a panel that begins with a queue's name, and a message
// line with inserts.
#pragma once

#include "qel/panel_server.h"

namespace qel::queues {

struct MessageLine {
  Result number = rc::ok;  // 0: none
  std::vector<LogInsert> inserts;
};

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
