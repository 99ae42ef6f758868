/*
 * Carries a message to its place: a local queue, the disk queue, a request that waits for it, or
 * the core itself. deliver() finds the route and deliver_along() follows it, while admission()
 * decides under the entry's lock whether enqueue() may append. For readers, await_message() finds
 * a message and take_message() unlinks it at that place, under one hold of the lock. enqueue()
 * takes ownership only with rc::ok; after a refusal the message still belongs to its caller.
 */
#include "runtime/services/delivery.h"

#include <optional>
#include <utility>

#include "runtime/kernel/interactions.h"
#include "runtime/kernel/queue.h"
#include "runtime/services/disk_queue.h"
#include "runtime/services/group_delivery.h"
#include "runtime/services/life_cycle.h"

namespace qel {
namespace services {
namespace {

bool is_system(const MessageHeader& message) { return message.message_class() == MessageClass::system; }

// A launch that is already wanted counts as a reader, so start_on_demand() does not ask for it a
// second time.
bool has_reader(const kernel::EntryState& state) { return state.process != 0 || state.launch_wanted; }

void start_on_demand(DirectoryEntry& entry) QEL_REQUIRES(entry.lock) {
  if (entry.kind == Kind::program && !has_reader(*entry.state) && starts_on_demand(entry))
    ask_for_launch(entry);
}

// The trace resource is idle nearly all the time, and must still hear that its destination has gone.
bool starts(const DirectoryEntry& program, MessageType type) {
  return is_demand(type) ||
         (type == MessageType::notification && program.name == canonical_name(system_name::tracer));
}

// A program's queue is its process's alone: one that has purged must not take what is meant for the next.
bool may_read(const DirectoryEntry& entry) {
  return entry.kind != Kind::program || entry.state->process == platform::this_process();
}

// A blank sender matches the first message of any class. A named one is compared with system
// messages only, so messages of other classes are passed over. The predecessor is kept because
// removal needs it: with A, B and C queued and C wanted, the place is {B, C}; for A it is {null,
// A}.
QueuePlace first_from(DirectoryEntry& entry, const RESNAME& sender) QEL_REQUIRES(entry.lock) {
  QueuePlace place{nullptr, kernel::Queue(entry).first()};
  while (place.message && !sender.blank() &&
         !(is_system(*place.message) && place.message->MSGSRC == sender)) {
    place = {place.message, kernel::Queue::after(place.message)};
  }
  return place;
}

// The entry that a local message names, when that is not the one whose queue it lies on.
const DirectoryEntry* other_addressee(const MessageHeader& message, const DirectoryEntry& queue) {
  const DirectoryEntry* addressee = kernel::entry_at(message.MSGDSTCB.shared());
  return addressee != &queue ? addressee : nullptr;
}

// A message that has a routing area but no arrival entry is traced as sent and nothing more. Any
// other is traced as queued, and its arrival is added only in the process that sending_process()
// names.
void trace_queuing(const DirectoryEntry& entry, MessageHeader& message) {
  const RoutingArea* routing = routing_area(message);
  const DirectoryEntry* arrived_on = routing ? routing->arrived_on.shared() : nullptr;
  if (routing && !arrived_on) return trace(TracePoint::sent, &entry, message);
  if (arrived_on && sending_process(&message) == platform::this_process()) {
    trace(TracePoint::arrived, kernel::entry_at(arrived_on), message);
  }
  trace(TracePoint::queued, &entry, message);
  trace(TracePoint::queued, other_addressee(message, entry), message);
}

// Whatever leaves the node has its data behind a routing area; some programs build messages without one.
Result make_room_for_routing(Message& message) {
  // An offset of zero passes only when the message is exactly the header area with no data behind
  // it. Anything else is rebuilt by copy_of(), and the original is kept until the copy exists, so
  // rc::no_memory leaves the message unchanged.
  const bool has_room = message->MSGDATAOFF == header_area_size ||
                        (message->MSGDATAOFF == 0 && message->MSGLEN == header_area_size);
  if (has_room) return rc::ok;
  Message copy = copy_of(*message);
  if (!copy) return rc::no_memory;
  message = std::move(copy);
  return rc::ok;
}

// An answer that was asked for goes to the request that waits for it, and so does a refusal if one does.
std::optional<Result> end_request(Message& message) {
  if (message->is_answer() && message->MSGFLAGS.has(MessageFlag::answer_wanted)) {
    // On success the waiting request has taken the message over, hence the release without
    // freeing. On failure the message stays with the caller.
    if (!kernel::complete_request(message.get())) return rc::no_such_request;
    (void)message.release();
    return rc::ok;
  }
  const auto* refusal = message->MSGTYPE == MessageType::refusal ? message->body<RefusalData>() : nullptr;
  // What waits there is the router's receipt, which the refusal has overtaken.
  if (refusal && message->from_other_node() && is_receipted(refusal->refused_type)) return std::nullopt;
  // Only the reason reaches the waiting request here, so the refusal itself is freed afterwards.
  // An empty result tells deliver_along() to go on with ordinary delivery.
  if (!refusal || !kernel::cancel_request(message->MSGDST, message->sequence, refusal->reason))
    return std::nullopt;
  message.reset();
  return rc::ok;
}

}  // namespace

Result admission(const DirectoryEntry& entry, MessageType type) noexcept {
  if (entry.status.has(Status::slot_free)) return rc::unknown_destination;
  if (!kernel::has_queue(entry)) return rc::wrong_kind;
  if (entry.kind == Kind::message_queue) return rc::ok;
  if (entry.kind != Kind::program) return entry.record ? rc::ok : rc::not_running;
  // A program that is neither running nor about to be launched takes just the types that may start
  // it. A stop for such a program, for example, ends in rc::not_running, because is_demand()
  // excludes it.
  if (has_reader(*entry.state) || (starts(entry, type) && starts_on_demand(entry))) return rc::ok;
  return is_log(type) && entry.name == canonical_name(system_name::logger) ? rc::ok : rc::not_running;
}

Result make_ready(DirectoryEntry& entry, MessageType type) noexcept {
  if (const Result refusal = admission(entry, type)) return refusal;
  start_on_demand(entry);
  return rc::ok;
}

Result enqueue(DirectoryEntry& entry, MessageHeader* message) noexcept {
  const bool system = is_system(*message);
  // A message of another class has no system type to judge by, so it is admitted as a request
  // would be.
  const MessageType type = system ? message->MSGTYPE.get() : MessageType::request;
  if (const Result refusal = admission(entry, type)) return refusal;

  kernel::EntryState& state = *entry.state;
  start_on_demand(entry);
  // The entry can still name a process that has died. The mark tells messages queued after that
  // death from those queued while the process lived.
  kernel::prefix_of(message).for_successor = state.process != 0 && !platform::process_alive(state.process);
  if (system) trace_queuing(entry, *message);
  kernel::Queue(entry).append(message);
  // The message may still be read after append(), because a reader needs the entry's lock to take
  // it and that lock is held here.
  kernel::note_queued(*message);
  if (system) note_passed_on(*message);
  return rc::ok;
}

Result await_message(DirectoryEntry& entry, std::string_view sender, Timeout timeout,
                     QueuePlace& place) noexcept {
  if (!kernel::has_queue(entry)) return rc::wrong_kind;
  const Result nothing = timeout == no_wait ? rc::queue_empty : rc::timed_out;
  // Nobody but the program's own process may read its queue. For any other process an endless wait
  // could not end, so it gets rc::not_running at once; a limited one gets its usual empty result
  // without waiting.
  if (!may_read(entry)) return timeout == forever ? rc::not_running : nothing;

  const RESNAME wanted = sender.empty() ? RESNAME() : canonical_name(sender);
  // The count is noted before the loop because both catch_up() and the wait give up the lock. Any
  // end_waits() in those gaps changes the count, and that ends the call even if a message has
  // arrived as well.
  const std::uint32_t wake_ups = entry.state->wake_ups;
  const Deadline deadline(timeout);
  do {
    catch_up(entry);
    if (entry.state->wake_ups != wake_ups) return rc::woken;
    place = first_from(entry, wanted);
    if (place.message) return rc::ok;
  } while (entry.lock.wait(deadline));
  return platform::node_gone() ? rc::core_not_running : nothing;
}

Result take_message(DirectoryEntry& entry, QueuePlace place) noexcept {
  MessageHeader& message = *place.message;
  const bool system = is_system(message);
  kernel::note_taken(message);
  if (system && entry.kind == Kind::program) note_answer_owed(message);
  kernel::Queue(entry).remove_after(place.previous);
  // A start message addressed to this very entry leaves demand_unserved as it is; taking anything
  // else clears it.
  if (!system || message.MSGTYPE != MessageType::start || message.MSGDSTCB != &entry) {
    entry.state->demand_unserved = false;
  }
  if (!system) return rc::ok;

  trace(TracePoint::taken, &entry, message);
  trace(TracePoint::taken, other_addressee(message, entry), message);
  // Both results mean that the message has been taken. If requeued_record is 7, disk_queue_record
  // becomes 7 and requeued_record 0, so the newer number replaces the older one once.
  if (!message.MSGFLAGS.has(MessageFlag::from_disk_queue)) return rc::ok;
  if (message.requeued_record != 0) message.disk_queue_record = std::exchange(message.requeued_record, 0);
  return rc::from_disk_queue;
}

}  // namespace services

Result deliver(Message& message) noexcept {
  if (!kernel::node_is_up()) return rc::core_not_running;
  services::Route route;
  const Result found = services::find_route(message->MSGDST.view(), message->MSGTYPE, route);
  return services::deliver_along(message, route, found);
}

Result services::deliver_along(Message& message, Route& route, Result found) noexcept {
  if (!kernel::node_is_up()) return rc::core_not_running;
  const MessageType type = message->MSGTYPE;
  Result result = found;
  if (is_response(type) && !route.partner) {
    if (const auto ended = route.addressee ? services::end_request(message) : std::nullopt) return *ended;
    // Only an answer made here: one that is passing through has come from there.
    if (result != rc::ok && !message->from_other_node()) {
      services::recall_arrival(*message);
      // If there is no way back either, the result of the first search stands.
      if (services::find_way_back(*message, route) == rc::ok) result = rc::ok;
    }
  }
  // This may replace the message by a copy, so it has to come before address(), which must work on
  // the one that is sent.
  if (result == rc::ok && route.partner) result = services::make_room_for_routing(message);
  if (result != rc::ok) return result;

  services::address(*message, route);
  if (route.partner) services::note_departure(*message);
  if (!route.partner && route.queue == route.addressee && services::is_core_command(*route.queue, type)) {
    return services::serve_core_command(*route.queue, message);
  }
  const bool for_disk = route.queue == route.addressee && services::belongs_on_disk(*route.queue, *message);
  // Storing waits for the disk queue server and must be done before the entry's lock is taken.
  const Result stored = for_disk ? services::store_on_disk(*route.queue, *message) : rc::not_running;
  const Locked lock(route.queue->lock);
  // The disk now holds the contents, so the message is freed. The program is still started, since
  // it is its first look at the queue that brings stored messages in.
  if (stored == rc::ok) {
    message.reset();
    services::start_on_demand(*route.queue);
    return rc::ok;
  }
  // The slot may have gone to another resource since it was found.
  if (route.queue == route.addressee && route.queue->name != route.name) return rc::unknown_destination;
  result = services::enqueue(*route.queue, message.get());
  if (result == rc::ok) (void)message.release();
  // When nobody is there to read, the outcome of storing is the better answer. If storing failed
  // with rc::no_memory and the queue says rc::not_running, the caller gets rc::no_memory; if
  // storing was not tried, stored is rc::not_running anyway.
  return result == rc::not_running ? stored : result;
}

Result QEL_ADDMSG(void* message, DirectoryEntry* entry) noexcept {
  if (!in_core_memory(message) || !in_core_memory(entry)) return rc::bad_argument;
  if (platform::node_gone()) return rc::core_not_running;
  const EnsureLocked lock(entry->lock);
  return services::enqueue(*entry, static_cast<MessageHeader*>(message));
}

Result QEL_DELMSG(MessageHeader** message, DirectoryEntry* entry, const char* sender,
                  Timeout timeout) noexcept {
  if (!message || !in_core_memory(entry)) return rc::bad_argument;
  *message = nullptr;
  // One hold of the lock covers both calls, apart from the waits inside the first. Between them
  // another reader could otherwise remove the message or its predecessor, and the place would no
  // longer be valid.
  const EnsureLocked lock(entry->lock);
  services::QueuePlace place;
  if (const Result nothing = services::await_message(*entry, name_at(sender), timeout, place)) return nothing;
  *message = place.message;
  return services::take_message(*entry, place);
}

// Each waiter compares the count with the one it noted on entry, so the increase ends all waits
// now in progress, while a call that begins later is not affected.
void services::end_waits(DirectoryEntry& entry) noexcept {
  ++entry.state->wake_ups;
  entry.lock.notify_all();
}

void wake_readers(DirectoryEntry& entry) noexcept {
  const EnsureLocked lock(entry.lock);
  services::end_waits(entry);
}

}  // namespace qel
