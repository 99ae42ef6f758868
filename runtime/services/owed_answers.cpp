/*
 * Remembers requests from other nodes that this process has yet to answer, as copies of their
 * headers without data. note_answer_owed adds a copy, note_passed_on removes it when the request
 * or its response goes on, and recall_arrival gives a response the routing of the request it
 * answers. These share one list per process, guarded by a mutex. cancel_answers_owed_by works for
 * a process that has ended, so it searches the node's heap for marked blocks instead of using the
 * list.
 */
#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

#include "runtime/services/delivery.h"

namespace qel::services {
namespace {

// A server may free a request without answering it, so the oldest are forgotten.
constexpr std::size_t most_remembered = 256;

struct OwedAnswers {
  std::mutex mutex;
  std::deque<MessageHeader*> headers;
  kernel::ProcessNumber process = 0;  // the headers mean nothing after a fork, or on another node
};

// Never destroyed: the node takes the headers back when the process has ended.
OwedAnswers* const owed = new OwedAnswers;
std::atomic<bool> any_owed;

// The caller must hold the mutex. After a change of process the pointers are dropped without being
// freed, because the headers belong to the earlier process.
std::deque<MessageHeader*>& own_headers() {
  if (std::exchange(owed->process, platform::this_process()) != platform::this_process())
    owed->headers.clear();
  return owed->headers;
}

// The header of the request that `message` is, or answers.
auto find_owed(const MessageHeader& message) {
  const RESNAME& requester = is_response(message.MSGTYPE) ? message.MSGDST : message.MSGSRC;
  // Different requesters may use the same sequence number, so the name has to match as well.
  return std::ranges::find_if(own_headers(), [&](const MessageHeader* header) {
    return header->sequence == message.sequence && header->MSGSRC == requester;
  });
}

}  // namespace

void note_answer_owed(const MessageHeader& request) noexcept {
  if (!request.from_other_node() || !request.wants_answer() || request.sequence == 0) return;
  MessageHeader* header = with_new_data(request, 0).release();
  if (!header) return;
  // The mark is what cancel_answers_owed_by looks for once this process is gone.
  kernel::prefix_of(header).owed_answer = true;
  const std::scoped_lock lock(owed->mutex);
  auto& headers = own_headers();
  if (headers.size() == most_remembered) {
    QEL_FREEMAIN(headers.front());
    headers.pop_front();
  }
  headers.push_back(header);
  any_owed = true;
}

void note_passed_on(const MessageHeader& message) noexcept {
  // Spares processes that owe nothing the lock on each message.
  if (!any_owed) return;
  const std::scoped_lock lock(owed->mutex);
  auto& headers = own_headers();
  const auto found = find_owed(message);
  if (found == headers.end()) return;
  QEL_FREEMAIN(*found);
  headers.erase(found);
  any_owed = !headers.empty();
}

void recall_arrival(MessageHeader& response) noexcept {
  // A response that has its own routing keeps it, and one without the full header area has no room
  // for any.
  if (routing_area(response) || response.MSGDATAOFF != header_area_size) return;
  const std::scoped_lock lock(owed->mutex);
  const auto found = find_owed(response);
  const RoutingArea* arrival = found != own_headers().end() ? routing_area(**found) : nullptr;
  if (!arrival) return;
  // routing_area finds the area through this offset, so it must be set before the copy.
  response.routing_offset = sizeof response;
  *routing_area(response) = *arrival;
}

void cancel_answers_owed_by(kernel::ProcessNumber dead) noexcept {
  for (void* block : kernel::node_state().heap.blocks_held_by(dead)) {
    kernel::BlockPrefix& prefix = kernel::prefix_of(block);
    if (prefix.held_by() != dead || !prefix.owed_answer) continue;
    // The mark is cleared and the block taken over before the answer goes out, so a later search
    // does not cancel it a second time.
    prefix.owed_answer = false;
    prefix.hand_to(platform::this_process());
    acknowledge(Message(static_cast<MessageHeader*>(block)), rc::cancelled);
  }
}

}  // namespace qel::services
