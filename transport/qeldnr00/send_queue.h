// The messages that wait for one connection's sender. They are ordered by their first word, the smallest
// first, and those with the same word in the order they came; the receiver's notice that the link is down
// has the word 0. Any thread may put; the connection's sender alone takes.
#pragma once

#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <vector>

#include "qel/messaging.h"

namespace qel::transport {

class SendQueue {
 public:
  // A closed queue leaves the message with the caller and gives false.
  bool put(Message& message);
  void put_link_down();

  // Waits for the first: a message, or null for the link-down notice. Nothing once the queue is closed.
  std::optional<Message> take();
  // Wakes the taker, which gets nothing from now on; gives the messages that were waiting, in their order.
  std::vector<Message> close();

 private:
  struct Waiting {
    std::uint16_t order;
    Message message;
  };

  bool insert(std::uint16_t order, Message& message);

  std::mutex guard_;
  std::condition_variable woken_;
  std::list<Waiting> waiting_;
  bool closed_ = false;
};

}  // namespace qel::transport
