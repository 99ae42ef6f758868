// The core services (ZODIRO02). Any thread may call them. The block-form calls take a parameter block
// first and leave their result there too. qel/resource.h wraps them for programs written in C++.
#pragma once

#include "qel/control_blocks.h"
#include "qel/log.h"
#include "qel/memory.h"
#include "qel/segments.h"

namespace qel {

// The purpose for which QEL_VALIDATE is asked for a resource.
enum class Validation : std::uint16_t {
  own = 0,
  own_started = 1,
  transaction_queue = 21,
  running = 30,  // fails for a stopped resource instead of starting it
  utility = 54,
  database = 100,
  application = 101,
  // A UI definition, or an alias of one: the resource that serves it must be able to take requests (a
  // program of this node is started on demand, another node must be reachable). Marks it started and
  // hands back the definition's own entry, locked.
  ui_definition = 102,
};

extern "C" {

// ---- Life cycle ----

// Joins the node named by QEL_NODE; rc::core_not_running when it is down.
Result QEL_INIT(ParameterBlock* block) noexcept;
// Writes this process's resource name through the caller block. A process that neither the node started
// nor QEL_INITIALIZE_RES named gets the type MessageType::debug_mode instead.
Result QEL_WHO_AM_I(ParameterBlock* block, const WhoAmIBlock* room) noexcept;
// Makes this process the resource that the target names, defined or not; rc::start_refused when another
// process is. No start message comes unless somebody sends one.
Result QEL_INITIALIZE_RES(ParameterBlock* block) noexcept;
// These act on the target and never end the caller.
Result QEL_START_RES(ParameterBlock* block) noexcept;
Result QEL_STOP_RES(ParameterBlock* block) noexcept;
Result QEL_PURGE_RES(ParameterBlock* block) noexcept;
// Purges only when the queue is empty, else rc::not_purged.
Result QEL_COND_PURGE(ParameterBlock* block) noexcept;
Result QEL_RESET_RES(ParameterBlock* block, std::uint16_t mode) noexcept;

// Both return once the message is queued; the acknowledgement comes on the caller's queue.
Result QEL_START_REQ(ParameterBlock* block, const StartBlock* start) noexcept;
Result QEL_STOP_REQ(ParameterBlock* block, const StartBlock* stop) noexcept;
Result QEL_START_ACK(ParameterBlock* block, const AckBlock* ack) noexcept;
Result QEL_STOP_ACK(ParameterBlock* block, const AckBlock* ack) noexcept;

// Hangs a live record, built from the definition, at the entry; rc::start_refused when it has one. It does
// not set Status::started. The calling process's end purges the entry again.
Result QEL_START_CB(DirectoryEntry* entry, const MessageHeader* start) noexcept;
// Takes the record off, keeping its memory and the entry, and releases the entry's lock if the calling
// thread holds it. Queued messages wait for the next start of an on-demand program; others are refused.
Result QEL_PURGE_CB(DirectoryEntry* entry) noexcept;

// ---- Directory ----

// rc::not_in_directory on a miss.
Result QEL_SRCH_RD(const char* name, Search search, DirectoryEntry** entry) noexcept;
// The entry after `previous` (null: the first) of that kind and, if given, that owner.
Result QEL_GETNEXT_RD(DirectoryEntry** entry, const DirectoryEntry* previous, const DirectoryEntry* owner,
                      Kind kind) noexcept;
// Where `name` lives. Each output may be null.
Result QEL_RESOLVE_RES(const char* name, std::uint16_t* code_page, std::uint16_t* representation,
                       std::uint16_t* needs_conversion) noexcept;
// The node that a name lies on or is reached through, as 8 characters.
Result QEL_GETREG(const char* name, char* node) noexcept;
std::uint16_t QEL_GETARCH(Place place) noexcept;

// ---- Sending and receiving ----

// With `answer_wanted` and a destination on another node it waits for that node's receipt.
Result QEL_SEND(ParameterBlock* block, const SendBlock* send) noexcept;
// Sends a request and waits for QEL_REPLY; the answer's length is left in the parameter block.
Result QEL_SNDREC(ParameterBlock* block, SendReceiveBlock* exchange) noexcept;
// Takes from the caller's queue, or from the target's when that is a plain message queue. The data are
// decoded only when the work area names a template.
Result QEL_RECEIVE(ParameterBlock* block, ReceiveBlock* receive) noexcept;
// rc::message_waiting or rc::queue_empty, for the target's queue.
Result QEL_PEEK(ParameterBlock* block) noexcept;
// Both answer the target's message of the parameter block's sequence number.
Result QEL_REPLY(ParameterBlock* block, const ReplyBlock* reply) noexcept;
Result QEL_REJECT(ParameterBlock* block, const std::uint16_t* reason) noexcept;
// Collects the answer to a request that was sent with time-out 0, waiting up to the block's time-out;
// rc::not_answered_yet otherwise. With `answer_wanted` set it withdraws the request instead.
Result QEL_QUERY(ParameterBlock* block) noexcept;

// Has a copy (type 197) sent to every running resource whose name matches the target, where "?" stands for
// a character and "*" for the rest. The node part is "NET" for all nodes, or names this one.
Result QEL_BCAST(ParameterBlock* block, const SendBlock* send) noexcept;

// Never waits, and queues even while the logger is not running.
Result QEL_LOG(const LogRequest* request) noexcept;
// To the base logger that the block's target names. It returns once queued; a request that the logger
// cannot serve comes back on the caller's queue, as an answer.
Result QEL_BASELOG(ParameterBlock* block, const BaseLogRequest* request) noexcept;
// The number of the variant of a message that has inserts.
std::uint16_t QEL_XMSG(std::uint16_t number) noexcept;

// ---- Queues and requests, step by step ----

// Finds the entry on whose queue messages for `name` go and returns it locked. `addressee` is for QEL_BLDHDR.
Result QEL_VALIDATE(ResourceBlock* block, const char* name, Validation purpose, DirectoryEntry** locked,
                    DirectoryEntry** addressee) noexcept;
// A message from the block's caller to its target, with a data part of `length` bytes (0: none) that
// counts its own length word. The body is filled from `record` for the types that the core knows.
Result QEL_BLDHDR(MessageHeader** message, MessageType type, DirectoryEntry* addressee, ParameterBlock* block,
                  std::uint32_t length, const void* record) noexcept;
// A data message as it arrives from a partner, with room for `data_length` bytes.
Result QEL_BLDHDR2(DirectoryEntry* partner, std::uint32_t data_length, MessageHeader** message) noexcept;
Result QEL_BLDHDR3(DirectoryEntry* partner, std::uint32_t data_length, MessageHeader** message) noexcept;
// Passes the message on, unless it fails. Takes the entry's lock if the calling thread does not hold it.
Result QEL_ADDMSG(void* message, DirectoryEntry* entry) noexcept;
// Call with the entry's lock held; it is given up while waiting. `sender` (null or blank: any) selects.
// Gives 0 or rc::from_disk_queue with a message, else rc::queue_empty, rc::timed_out or rc::woken.
Result QEL_DELMSG(MessageHeader** message, DirectoryEntry* entry, const char* sender,
                  Timeout timeout) noexcept;
// Returns the message to its sender as the answer. It always takes the message; rc::no_such_request when
// nobody waits any more. Hold no other entry's lock.
Result QEL_CMD_RESP(MessageHeader* message) noexcept;
// Copies an answer's data into the caller's record.
Result QEL_MVRSPDT(ParameterBlock* block, MessageHeader* answer, void* record, MessageType type) noexcept;

// Call with the own entry's lock held. Deleting leaves an answer that has arrived to the caller.
Result QEL_CRT_ICB(DirectoryEntry* own, ICB** icb, std::uint16_t asynchronous) noexcept;
Result QEL_DEL_ICB(DirectoryEntry* own, ICB* icb) noexcept;
// A node-wide number, never 0.
Result QEL_GEN_SEQ(std::uint32_t* sequence) noexcept;

}  // extern "C"

// QEL_PURGE_CB for a caller that holds the entry's lock and hands it over, as a server does at its end. It
// ends maintenance on a queue that its server has open, and leaves another process's program alone.
Result purge_handing_over(DirectoryEntry& entry) noexcept QEL_RELEASE(entry.lock);

// Ends the waits in QEL_DELMSG on this queue with rc::woken, whatever their sender filter. To miss no
// wake-up, a reader tests its own condition while it holds the lock.
void wake_readers(DirectoryEntry& entry) noexcept;

// The number of the process that built a message or a file request; numbers are never reused.
std::uint32_t sending_process(const void* message) noexcept;

}  // namespace qel
