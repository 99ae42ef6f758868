// File and disk-queue requests: blocks without a message header, on whose event the requester sleeps.
// Such a block outlives either party until the other is done with it. What the server has to read must
// therefore lie inside the block, behind the request.
#pragma once

#include "runtime/kernel/node_state.h"

namespace qel::kernel {

// The requester, before it queues the block with QEL_ADDMSG: sets the event and marks the block as awaited.
void prepare_bare_request(void* request) noexcept;
// The requester, after that: sleeps until the block is its own again. If the server died or went away, the
// result in it is rc::no_file_server or rc::cancelled. False when the node is gone.
bool await_bare_request(void* request) noexcept QEL_EXCLUDES(node_state().bare_request_lock);

// The server: hands the block back, together with a block that it allocated for the answer, if any.
void complete_bare_request(void* request, void* answer_block = nullptr) noexcept
    QEL_EXCLUDES(node_state().bare_request_lock);
// Hands back a block that no server will complete.
void abandon_bare_request(void* request) noexcept QEL_EXCLUDES(node_state().bare_request_lock);
// The same for the clean-up after a death, which holds the lock of the hand-over already.
void abandon_bare_request_held(void* request) noexcept QEL_REQUIRES(node_state().bare_request_lock);

}  // namespace qel::kernel
