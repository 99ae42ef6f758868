// Requests that wait for an answer: in one call, and step by step for libraries that build their own.
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "runtime/kernel/interactions.h"
#include "runtime/services/delivery.h"
#include "runtime/services/request_forms.h"

namespace qel {
namespace {

using services::form_of;

// The takers of answers that QEL_QUERY collects later. They are code and data of this process, and so kept
// here and not in core memory, by the request's sequence number, which is unique on the node.
class LaterTakers {
 public:
  // A second taker for the same sequence number replaces the first.
  void keep(std::uint32_t sequence, AnswerTaker taker) {
    const std::scoped_lock lock(mutex_);
    takers_[sequence] = std::move(taker);
  }
  // Empty when the request has none.
  AnswerTaker take(std::uint32_t sequence) {
    // The taker leaves the map as it is handed out, so one answer can't reach it twice. It runs in
    // collect, after this mutex is released, and may therefore send requests of its own.
    const std::scoped_lock lock(mutex_);
    const auto found = takers_.find(sequence);
    if (found == takers_.end()) return {};
    AnswerTaker taker = std::move(found->second);
    takers_.erase(found);
    return taker;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::uint32_t, AnswerTaker> takers_;
};

// Never destroyed: a thread may collect an answer while the process exits.
LaterTakers& later_takers() {
  static auto* takers = new LaterTakers;
  return *takers;
}

// Ends the request, whether or not its answer has come.
Result collect(ParameterBlock& block, DirectoryEntry& caller, ICB& icb, Message* answer_out,
               const AnswerTaker& taker = {}) {
  // Both objects are declared outside the locked block, so that unpacking, the taker and the
  // freeing of the answer happen without the caller's lock.
  ICB outcome;
  Message answer;
  {
    const Locked lock(kernel::home_of(caller).lock);
    // The copy must come before the deletion. Afterwards the slot can serve another request, so
    // the type, record, flags and result are read from the copy.
    outcome = icb;
    answer.reset(kernel::take_answer_and_delete(caller, icb));
  }
  // Tested before the missing answer, because a cancelled request has a result of its own that
  // would otherwise be reported as a timeout.
  if (outcome.flags.has(InteractionFlag::cancelled)) return conclude(block, outcome.result);
  if (!answer) return conclude(block, platform::node_gone() ? rc::cancelled : rc::timed_out);

  Result result = outcome.result;
  const services::RequestForm& form = form_of(outcome.type);
  // A queue_init answer with a nonzero result is still unpacked, because its form sets
  // unpack_always; a screen_input answer is unpacked only for rc::ok. A null record, as in the
  // transact that has a taker, skips the step.
  if (form.unpack && outcome.record && (result == rc::ok || form.unpack_always)) {
    // A failure to unpack replaces the answer's own result, even one that was already a failure.
    if (const Result failure = form.unpack(block, answer, outcome.record)) result = failure;
  }
  // The block is concluded before the taker runs, so the taker finds the result there. What the
  // taker returns becomes the return value of the call.
  conclude(block, result, outcome.reason);
  if (taker) return taker(block, answer, result);
  // The answer may be empty by now: hand_over_answer, for one, releases it to the caller.
  if (answer_out) *answer_out = std::move(answer);
  return result;
}

// The message gets its full data length first, because the pack functions take the number of bytes
// to copy from it. Without a record or a pack function the body stays as build_message left it.
Result build_request(ParameterBlock& block, MessageType type, std::size_t data_length, const void* record,
                     Message& request) {
  if (const Result failure = build_message(block, type, data_length, request)) return failure;
  const auto pack = form_of(type).pack;
  return pack && record ? pack(block, request, record) : rc::ok;
}

// A UI definition is started once the resource that serves it can take its requests: a program of this
// node is started as a request would start it, and one of another node needs a way there. Hands the
// definition's lock to the caller.
Result start_ui_definition(const char* name, DirectoryEntry*& locked, DirectoryEntry*& addressee) {
  addressee = kernel::follow_alias(kernel::find_entry(name_at(name)), kernel::whole_alias_chain);
  if (!addressee) return rc::unknown_destination;
  if (addressee->kind != Kind::ui_definition) return rc::wrong_kind;
  const RESNAME server = addressee->live<UiDefinitionRecord>()->owner;
  services::Route route;
  if (const Result failure = services::find_route(server.view(), MessageType::request, route)) return failure;
  if (!route.partner) {
    // This lock ends with the block, before the definition's own lock is taken below, so the two
    // are not held together here.
    const Locked queue(route.queue->lock);
    if (const Result refusal = services::make_ready(*route.queue, MessageType::request)) return refusal;
  }
  locked = addressee;
  // pass_on keeps the guard from unlocking at the return; from then on the caller has to release
  // the lock.
  Locked lock(locked->lock);
  locked->status.set(Status::started);
  lock.pass_on();
  return rc::ok;
}

// Hands the lock of `locked` to the caller.
Result lock_for(Validation purpose, const char* name, DirectoryEntry*& locked, DirectoryEntry*& addressee) {
  if (purpose == Validation::ui_definition) return start_ui_definition(name, locked, addressee);
  // Both purposes are handled alike here: the name must be in the directory as it stands, without
  // alias or route. The lock belongs to the entry's home, which can be a different entry from the
  // addressee.
  if (purpose == Validation::own || purpose == Validation::own_started) {
    addressee = kernel::find_entry(name_at(name));
    if (!addressee) return rc::unknown_caller;
    locked = &kernel::home_of(*addressee);
    Locked lock(locked->lock);
    lock.pass_on();
    return rc::ok;
  }
  // A broadcast's copy is the kind of message that starts nothing.
  const MessageType type =
      purpose == Validation::running ? MessageType::broadcast_copy : MessageType::request;
  services::Route route;
  if (const Result failure = services::find_route(name_at(name), type, route)) return failure;
  // The guard still unlocks on a refusal, so the caller holds the lock only after rc::ok.
  Locked lock(route.queue->lock);
  if (const Result refusal = services::admission(*route.queue, type)) return refusal;
  lock.pass_on();
  locked = route.queue;
  // For a name on another node the addressee is the partner through which the message leaves, as
  // in services::address.
  addressee = route.partner ? route.partner : route.addressee;
  return rc::ok;
}

}  // namespace

namespace {

// Registers the request, delivers it and then waits. The ICB has to exist before delivery, because
// the answer may come before deliver returns. From there each path either deletes the ICB or,
// without waiting, leaves it for QEL_QUERY.
Result send_and_collect(ParameterBlock& block, Message request, void* record, Message* answer,
                        AnswerTaker taker) {
  DirectoryEntry* caller =
      request->MSGSRCCB ? request->MSGSRCCB.get() : kernel::find_canonical(request->MSGSRC);
  if (!caller) return conclude(block, rc::unknown_caller);
  // The number goes into the block as well, since QEL_QUERY finds the request by it.
  block.sequence = request->sequence = kernel::next_sequence();
  request->MSGFLAGS.set(MessageFlag::answer_wanted);
  ICB* icb = nullptr;
  {
    const Locked lock(kernel::home_of(*caller).lock);
    icb = kernel::create_icb(*caller, request->MSGTYPE, request->sequence);
  }
  if (!icb) return conclude(block, rc::too_many_requests);
  // These fields are set without the lock. The message has not been delivered yet, so no answer
  // can be looking for this ICB.
  icb->record = record;
  icb->flags.set(InteractionFlag::asynchronous, block.timeout == no_wait);

  // Nobody will collect after a failed delivery, so the ICB is deleted here. An answer that came
  // all the same is taken out with it and freed once the lock is released.
  if (const Result failure = deliver(request)) {
    Message late;
    {
      const Locked lock(kernel::home_of(*caller).lock);
      late.reset(kernel::take_answer_and_delete(*caller, *icb));
    }
    return conclude(block, failure);
  }
  // The ICB stays in place. The caller has to come back through QEL_QUERY with the same block
  // sequence, and until then the record must stay valid, because collect unpacks into it.
  if (block.timeout == no_wait) {
    if (taker) later_takers().keep(block.sequence, std::move(taker));
    return conclude(block, rc::sent_without_waiting);
  }
  // The outcome of the wait is not needed. collect looks for the answer under the lock, so one
  // that arrives just after the time ran out is still delivered.
  icb->pending.wait(block.timeout.get());
  return collect(block, *caller, *icb, answer, taker);
}

}  // namespace

Result transact(ParameterBlock& block, Message request, void* record, Message* answer) noexcept {
  return send_and_collect(block, std::move(request), record, answer, {});
}

// No record is passed, so nothing is unpacked and the taker gets the answer in the form in which
// it arrived.
Result transact(ParameterBlock& block, Message request, AnswerTaker taker) noexcept {
  return send_and_collect(block, std::move(request), nullptr, nullptr, std::move(taker));
}

// The record serves twice: the request is packed from it and the answer is unpacked into it.
Result send_request(ParameterBlock& block, MessageType type, std::size_t data_length, void* record) noexcept {
  Message request;
  if (const Result failure = build_request(block, type, data_length, record, request))
    return conclude(block, failure);
  return transact(block, std::move(request), record);
}

// Polls for, or gives up, a request that was sent without waiting. The block must not be null. It
// identifies the request by its caller and sequence.
Result QEL_QUERY(ParameterBlock* block) noexcept {
  if (!kernel::node_is_up()) return conclude(*block, rc::core_not_running);
  DirectoryEntry* caller = services::entry_of(block->caller);
  ICB* icb = caller ? kernel::find_own_icb(*caller, block->sequence) : nullptr;
  if (!icb) return conclude(*block, rc::no_such_request);
  // A nonzero answer_wanted means here that the caller gives the request up. It ends whether or
  // not the answer has come, and its taker is removed too, or it would stay in the map.
  if (block->answer_wanted != 0) {
    Message unwanted;
    {
      const Locked lock(kernel::home_of(*caller).lock);
      unwanted.reset(kernel::take_answer_and_delete(*caller, *icb));
    }
    later_takers().take(block->sequence);
    return conclude(*block, rc::ok);
  }
  // A negative timeout waits without limit; otherwise the form sets a minimum. For screen_input,
  // whose query_wait is 100, a timeout of 0 becomes 100 and one of 250 stays 250.
  const Timeout wait =
      block->timeout < 0 ? forever : std::max<Timeout>(block->timeout, form_of(icb->type).query_wait);
  // While the node is up, an unanswered request keeps its ICB and its taker for the next query. If
  // the node has gone, no answer can come, so collect ends the request instead.
  if (!icb->pending.wait(wait) && !platform::node_gone()) return conclude(*block, rc::not_answered_yet);
  return collect(*block, *caller, *icb, nullptr, later_takers().take(block->sequence));
}

// On rc::ok the caller holds the lock of `*locked` and has to release it. Each failure returns
// before `*locked` is set and leaves no lock held.
Result QEL_VALIDATE(ResourceBlock* block, const char* name, Validation purpose, DirectoryEntry** locked,
                    DirectoryEntry** addressee) noexcept {
  if (!name || !locked) return rc::bad_argument;
  if (!kernel::node_is_up()) return rc::core_not_running;
  DirectoryEntry* found = nullptr;
  if (const Result failure = lock_for(purpose, name, *locked, found)) return failure;
  if (block) block->entry = found;
  if (addressee) *addressee = found;
  return rc::ok;
}

Result QEL_BLDHDR(MessageHeader** message, MessageType type, DirectoryEntry*, ParameterBlock* block,
                  std::uint32_t length, const void* record) noexcept {
  // The length counts its own prefix: sizeof(DataPartLength) + 100 reserves 100 data bytes, and
  // the bare prefix gives an empty data part. 0 asks for no data part at all, and a smaller
  // nonzero length would wrap around in the subtraction below.
  if (!message || !block || (length != 0 && length < sizeof(DataPartLength))) return rc::bad_argument;
  Message built;
  Result result =
      build_request(*block, type, length == 0 ? 0 : length - sizeof(DataPartLength), record, built);
  // The entry alone does not tell the real name behind an alias of a remote resource.
  services::Route route;
  if (result == rc::ok) result = services::find_route(built->MSGDST.view(), type, route);
  if (result != rc::ok) return result;
  services::address(*built, route);
  // The number comes from the block, so the caller must have put one there, for instance from
  // QEL_GEN_SEQ.
  built->sequence = block->sequence;
  if (length == 0) built->drop_data();
  *message = built.release();
  return rc::ok;
}

// Builds a data message as if it had just arrived from the partner. `arrived_on` and
// `sending_side` are the two fields from which services::find_way_back later finds the route for
// an answer.
Result QEL_BLDHDR2(DirectoryEntry* partner, std::uint32_t data_length, MessageHeader** message) noexcept {
  if (!partner || !message) return rc::bad_argument;
  Message built = new_message(MessageType::data, partner->name.view(), "", data_length);
  if (!built) return rc::no_memory;
  built->MSGSRCCB = partner;
  built->MSGFLAGS.set({MessageFlag::from_other_node, MessageFlag::data_only});
  built->routing_offset = sizeof(MessageHeader);
  *routing_area(*built) = {.length = sizeof(RoutingArea),
                           .arrived_on = partner->owner,
                           .sending_side = resource_part(partner->name),
                           .receiving_side = this_node()};
  *message = built.release();
  return rc::ok;
}

Result QEL_BLDHDR3(DirectoryEntry* partner, std::uint32_t data_length, MessageHeader** message) noexcept {
  return QEL_BLDHDR2(partner, data_length, message);
}

// Lets a caller that received the answer itself use the same unpacking as collect. The type comes
// from the argument, not from the answer. A type without an unpack function gives rc::ok and
// leaves the record as it was.
Result QEL_MVRSPDT(ParameterBlock* block, MessageHeader* answer, void* record, MessageType type) noexcept {
  if (!block || !answer || !record) return rc::bad_argument;
  const auto unpack = form_of(type).unpack;
  if (!unpack) return rc::ok;
  // The form may keep what it is given, and the answer stays the caller's.
  Message copy = copy_of(*answer);
  return copy ? unpack(*block, copy, record) : rc::no_memory;
}

Result QEL_CRT_ICB(DirectoryEntry* own, ICB** icb, std::uint16_t asynchronous) noexcept {
  if (!own || !icb) return rc::bad_argument;
  // The new ICB has no type and the sequence 0; the caller fills them in when it knows its
  // request.
  const EnsureLocked lock(kernel::home_of(*own).lock);
  *icb = kernel::create_icb(*own, MessageType::none, 0);
  if (!*icb) return rc::too_many_requests;
  (*icb)->flags.set(InteractionFlag::asynchronous, asynchronous != 0);
  return rc::ok;
}

// The entry passed in is ignored; the ICB itself tells whose request it is. Deleting one that no
// longer has a requester is not an error.
Result QEL_DEL_ICB(DirectoryEntry*, ICB* icb) noexcept {
  if (!in_core_memory(icb)) return rc::bad_argument;
  // Once deleted, the request is nobody's, and its slot may be another's already.
  DirectoryEntry* caller = kernel::requester_of(*icb);
  if (!caller) return rc::ok;
  const EnsureLocked lock(kernel::home_of(*caller).lock);
  kernel::delete_icb(*caller, *icb);
  return rc::ok;
}

// The numbers come from the same source as those of send_and_collect, so requests built step by
// step don't collide with the others. `sequence` must not be null.
Result QEL_GEN_SEQ(std::uint32_t* sequence) noexcept {
  if (!kernel::node_is_up()) return rc::core_not_running;
  *sequence = kernel::next_sequence();
  return rc::ok;
}

}  // namespace qel
