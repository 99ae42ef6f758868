// Putting messages on queues and taking them off, with all that goes with it: start on demand, tracing,
// and keeping track of who has a request.
#pragma once

#include "runtime/services/routing.h"

namespace qel::services {

// Whether the queue takes a message of that type now. It changes nothing.
Result admission(const DirectoryEntry& entry, MessageType type) noexcept QEL_REQUIRES(entry.lock);

// Whether the queue takes a message of that type now, starting its program on demand as the message
// would.
Result make_ready(DirectoryEntry& entry, MessageType type) noexcept QEL_REQUIRES(entry.lock);

// Passes the message to the queue if that admits it, starting its program on demand.
Result enqueue(DirectoryEntry& entry, MessageHeader* message) noexcept QEL_REQUIRES(entry.lock);

// A place on a queue: the message there, and the one before it.
struct QueuePlace {
  MessageHeader* previous = nullptr;
  MessageHeader* message = nullptr;
};

// Waits for the first message of `sender` (empty: anybody's), without taking it. Results as QEL_DELMSG.
// The lock is given up while waiting.
Result await_message(DirectoryEntry& entry, std::string_view sender, Timeout timeout,
                     QueuePlace& place) noexcept QEL_REQUIRES(entry.lock);
// Takes that message; rc::from_disk_queue when it came from there.
Result take_message(DirectoryEntry& entry, QueuePlace place) noexcept QEL_REQUIRES(entry.lock);

// Ends the waits in await_message() on this queue, as wake_readers() does.
void end_waits(DirectoryEntry& entry) noexcept QEL_REQUIRES(entry.lock);

// True for what the base logger's queue keeps even while no logger runs.
constexpr bool is_log(MessageType type) {
  return type == MessageType::log_entry || type == MessageType::identified_log_entry ||
         type == MessageType::base_log || type == MessageType::log_record;
}

// True for a message that starts a program on demand, and is worth keeping for its next start.
constexpr bool is_demand(MessageType type) {
  return !is_response(type) && type != MessageType::stop && type != MessageType::broadcast_copy &&
         type != MessageType::notification && type != MessageType::process_ended;
}

// Sends a trace request for the message if `entry` has that point switched on.
void trace(TracePoint point, const DirectoryEntry* entry, const MessageHeader& message) noexcept;

// A request from another node has no interaction control block here. So that its requester hears of the
// server's death all the same, the server holds a copy of its header until it answers or passes it on.
void note_answer_owed(const MessageHeader& request) noexcept;
void note_passed_on(const MessageHeader& message) noexcept;
// Gives a response that was built afresh the routing area with which its request arrived, if that is known.
void recall_arrival(MessageHeader& response) noexcept;
// For QELIRR00, before it reclaims the dead process's blocks.
void cancel_answers_owed_by(kernel::ProcessNumber dead) noexcept;

// As deliver() does, along the route that find_route() has just found for the message's destination and type,
// with the result that it gave: for a caller that needed the route itself first.
Result deliver_along(Message& message, Route& route, Result found) noexcept;

// Delivers an answer, acknowledgement or refusal; rc::no_such_request when nobody here waits for it. Hold
// no entry's lock.
Result send_response(Message response) noexcept;

}  // namespace qel::services
