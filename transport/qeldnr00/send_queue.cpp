/*
 * Sorts the messages as they go in, so that taking one only removes the front of the list. One
 * mutex guards the list and the closed mark, and a condition variable wakes the taker.
 */
#include "transport/qeldnr00/send_queue.h"

#include <algorithm>

namespace qel::transport {

bool SendQueue::put(Message& message) { return insert(message->priority, message); }

void SendQueue::put_link_down() {
  Message notice;
  insert(0, notice);
}

bool SendQueue::insert(std::uint16_t order, Message& message) {
  {
    const std::scoped_lock lock(guard_);
    if (closed_) return false;
    // Behind every entry whose word is not greater.
    const auto place =
        std::ranges::find_if(waiting_, [order](const Waiting& entry) { return entry.order > order; });
    waiting_.insert(place, {order, std::move(message)});
  }
  woken_.notify_one();
  return true;
}

std::optional<Message> SendQueue::take() {
  std::unique_lock lock(guard_);
  woken_.wait(lock, [this] { return closed_ || !waiting_.empty(); });
  // Closing goes before what waits: entries still listed are for close() to give back, not for the
  // taker.
  if (closed_) return std::nullopt;
  Message first = std::move(waiting_.front().message);
  waiting_.pop_front();
  return first;
}

std::vector<Message> SendQueue::close() {
  std::vector<Message> left;
  {
    const std::scoped_lock lock(guard_);
    closed_ = true;
    for (Waiting& entry : waiting_) {
      // Link-down notices are null and are left out.
      if (entry.message) left.push_back(std::move(entry.message));
    }
    waiting_.clear();
  }
  woken_.notify_all();
  return left;
}

}  // namespace qel::transport
