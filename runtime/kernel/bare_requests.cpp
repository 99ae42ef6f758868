#include "runtime/kernel/bare_requests.h"

#include <mutex>

#include "qel/disk_queue.h"
#include "qel/record_files.h"
#include "runtime/kernel/node_state.h"

namespace qel::kernel {
namespace {

bool is_file_request(const void* request) {
  return static_cast<const MessageHeader*>(request)->message_class() == MessageClass::file_request;
}

Event& event_of(void* request) {
  return is_file_request(request) ? static_cast<FileRequest*>(request)->pending
                                  : static_cast<DiskQueueRequest*>(request)->pending;
}

// Where the server puts the block that it answers with. A disk-queue request with data points there at
// them, inside its own block.
Far<void>& answer_of(void* request) {
  return is_file_request(request) ? static_cast<FileRequest*>(request)->record
                                  : static_cast<DiskQueueRequest*>(request)->data;
}

}  // namespace

void prepare_bare_request(void* request) noexcept {
  prefix_of(request).requester = platform::this_process();
  event_of(request).set();
}

bool await_bare_request(void* request) noexcept {
  if (!event_of(request).wait()) return false;
  // The server may have died between clearing the event and passing the block on.
  const Locked lock(node_state().bare_request_lock);
  prefix_of(request).hand_to(platform::this_process());
  prefix_of(request).requester = 0;
  return true;
}

namespace {

// A requester that is alive here is declared dead, and its blocks are looked for, only later. The look at
// the heap takes no part in this lock, so the holder changes first and the requester is tested after.
// True when the requester sleeps, and is to be woken.
bool hand_back(void* request, void* answer_block) QEL_REQUIRES(node_state().bare_request_lock) {
  const ProcessNumber requester = prefix_of(request).requester;
  if (answer_block) prefix_of(answer_block).hand_to(requester);
  const bool sleeping = event_of(request).clear_quietly();
  __atomic_store_n(&prefix_of(request).holder, requester, __ATOMIC_SEQ_CST);

  if (!platform::process_alive(requester)) {
    if (answer_block) QEL_FREEMAIN(answer_block);
    QEL_FREEMAIN(request);
  }
  return sleeping;
}

bool hand_back_abandoned(void* request) QEL_REQUIRES(node_state().bare_request_lock) {
  // A server that died in complete_bare_request() may have handed its answer over already, though the
  // requester will never look at it. Its other blocks are still there: see reclaim_blocks().
  if (void* answer = answer_of(request).shared(); event_of(request).is_set() && answer) {
    if (node_state().heap.is_block(answer) && prefix_of(answer).held_by() == prefix_of(request).requester)
      QEL_FREEMAIN(answer);
  }
  if (event_of(request).is_set() && is_file_request(request)) {
    static_cast<FileRequest*>(request)->result = rc::no_file_server;
    static_cast<FileRequest*>(request)->record = nullptr;
  } else if (event_of(request).is_set()) {
    static_cast<DiskQueueRequest*>(request)->result = rc::cancelled;
    static_cast<DiskQueueRequest*>(request)->data = nullptr;
  }
  return hand_back(request, nullptr);
}

}  // namespace

// The event's wait channel outlives a block that hand_back() freed.
void complete_bare_request(void* request, void* answer_block) noexcept {
  Event& event = event_of(request);
  bool sleeping = false;
  {
    const Locked lock(node_state().bare_request_lock);
    sleeping = hand_back(request, answer_block);
  }
  if (sleeping) event.wake();
}

void abandon_bare_request(void* request) noexcept {
  Event& event = event_of(request);
  bool sleeping = false;
  {
    const Locked lock(node_state().bare_request_lock);
    sleeping = hand_back_abandoned(request);
  }
  if (sleeping) event.wake();
}

void abandon_bare_request_held(void* request) noexcept {
  Event& event = event_of(request);
  if (hand_back_abandoned(request)) event.wake();
}

}  // namespace qel::kernel
