// What the two queue maintenance utilities share: a panel that begins with a queue's name, and a message
// line with inserts.
#pragma once

#include <cstddef>
#include <utility>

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
  // With the cursor on the queue's name.
  template <class Panel>
  ScreenOutput make(const ScreenHeader& input, const Panel& panel, MessageLine message) {
    static_assert(offsetof(Panel, RESNAME) == 0, "the panel begins with the queue's name");
    return make(input, bytes_of(panel), std::move(message), Panel::field::RESNAME);
  }

 private:
  ScreenOutput make(const ScreenHeader& input, ByteView panel, MessageLine message,
                    std::string_view cursor_field);

  ScreenHeader header_;
  std::string panel_;
  MessageLine message_;
  std::vector<Insert> inserts_;
};

}  // namespace qel::queues
