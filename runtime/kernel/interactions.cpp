/*
 * Keeps the table of requests that wait for an answer, which the node's processes share.
 * create_icb() claims a slot and links it to the request list of the caller's home, the entry
 * whose lock guards it. note_queued() and note_taken() record where the request has got to, and
 * complete_request() or cancel_request() closes it through finish(), which wakes the requester.
 * Deleting the ICB unlinks it and releases the slot. Searches run without the lock, so what they
 * find is tested again under it. The functions that take a dead process's number repair what it
 * left in the table.
 */
#include "runtime/kernel/interactions.h"

#include "runtime/kernel/node_state.h"
#include "runtime/kernel/queue.h"

namespace qel::kernel {
namespace {

Interactions& table() { return *node_state().interactions; }

std::span<Interaction> slots_in_use() { return std::span(table().slots).first(table().high_water); }

// Numbers that differ by a multiple of the capacity share a hint. A wrong one costs find() a walk
// through the slots, not a wrong result.
std::atomic<std::uint16_t>& hint_for(std::uint32_t sequence) {
  return table().hints[sequence % Interactions::capacity];
}

// Number and process share one word so that a single compare-exchange can test the one and change
// the other. Process 0 means that nobody has taken the request.
constexpr std::uint64_t whereabouts(std::uint32_t sequence, ProcessNumber process) {
  return std::uint64_t{sequence} << 32 | process;
}

ProcessNumber taker_of(const Interaction& slot) { return static_cast<ProcessNumber>(slot.whereabouts); }

bool is_open(const Interaction& slot) {
  return slot.requester != 0 && slot.caller &&
         !slot.icb.flags.has({InteractionFlag::answered, InteractionFlag::cancelled});
}

bool made_by(const Interaction& slot, const RESNAME& name) {
  // Read once, since another process may clear it between the test and the use. The entry's memory
  // is never given back, so its name stays readable.
  const DirectoryEntry* caller = slot.caller;
  return caller && caller->name == name;
}

// Without the home's lock, what it finds may be gone by the time the caller looks.
Interaction* find(const RESNAME& requester, std::uint32_t sequence) {
  const auto fits = [&](const Interaction& slot) {
    return slot.icb.sequence == sequence && slot.requester != 0 && made_by(slot, requester);
  };
  if (sequence == 0) return nullptr;
  if (Interaction& hinted = table().slots[hint_for(sequence)]; fits(hinted)) return &hinted;
  for (Interaction& slot : slots_in_use()) {
    if (!fits(slot)) continue;
    hint_for(sequence) = static_cast<std::uint16_t>(&slot - table().slots);
    return &slot;
  }
  return nullptr;
}

// Ends the request in `slot` if it is still open and still the one that `wanted` accepts.
template <class Test>
bool finish(Interaction& slot, MessageHeader* answer, Result result, Test wanted) {
  DirectoryEntry* caller = slot.caller;
  if (!caller) return false;
  bool sleeping = false;
  {
    const Locked lock(home_of(*caller).lock);
    // The caller had to be read before the lock, to know which lock to take. Meanwhile the slot
    // may have been closed, released or claimed for another request, so everything is tested
    // again.
    if (slot.caller != caller || !is_open(slot) || !wanted(slot)) return false;
    ICB& icb = slot.icb;
    icb.result = result;
    icb.reason = answer ? answer->MSGREASON.get() : 0;
    icb.answer = answer;
    in_this_order();
    // This flag settles the outcome. A death before it leaves the request open and the answer with
    // its sender; after it, the stored answer counts and a second finish() is refused.
    icb.flags.set(answer ? InteractionFlag::answered : InteractionFlag::cancelled);
    in_this_order();
    // Only now, since a block whose holder does not know of it would never be freed. Until then the clean-up
    // after this process's death finds the block as its own, and hand_over_answers_of() passes it on.
    if (answer) prefix_of(answer).hand_to(slot.requester);
    sleeping = icb.pending.clear_quietly();
  }
  // Woken after the lock is released, so that the requester does not run straight into it.
  if (sleeping) slot.icb.pending.wake();
  return true;
}

Interaction* claim_slot() {
  // The slot that this thread used last is likely to be free, and in its cache.
  thread_local std::size_t last = 0;
  const auto claim = [](std::size_t index) {
    ProcessNumber nobody = 0;
    std::atomic<ProcessNumber>& requester = table().slots[index].requester;
    // The plain read first spares busy slots a compare-exchange, which would pull their cache
    // lines away from their users.
    return requester == nobody && requester.compare_exchange_strong(nobody, platform::this_process());
  };
  std::size_t index = last;
  if (!claim(index)) {
    for (index = 0; index < Interactions::capacity && !claim(index);) ++index;
    if (index == Interactions::capacity) return nullptr;
  }
  last = index;
  std::uint32_t high = table().high_water;
  // Raises the mark to index + 1 and never lowers it: with a mark of 5, claiming slot 7 makes it
  // 8. A failed exchange reloads `high`, and the loop ends if another process has already gone as
  // far.
  while (high <= index && !table().high_water.compare_exchange_weak(high, index + 1)) {
  }
  return &table().slots[index];
}

Interaction* request_behind(const MessageHeader& message) {
  const bool local_request =
      message.message_class() == MessageClass::system && message.wants_answer() && !message.from_other_node();
  return local_request ? find(message.MSGSRC, message.sequence) : nullptr;
}

// Relies on the ICB lying at the start of its Interaction, so it must be given the ICB in the
// table and not a copy.
Interaction& slot_of(ICB& icb) { return reinterpret_cast<Interaction&>(icb); }

MessageHeader* remove_icb(DirectoryEntry& caller, ICB& icb, bool take_answer)
    QEL_REQUIRES(home_of(caller).lock) {
  Interaction& slot = slot_of(icb);
  MessageHeader* answer = nullptr;
  if (slot.caller == &caller) {
    DirectoryEntry& home = home_of(caller);
    Far<ICB>* link = &queue_part(home).requests;
    while (*link && *link != &icb) link = &(*link)->next;
    if (*link) *link = icb.next;
    if (icb.flags.has(InteractionFlag::answered)) answer = icb.answer;
    // The answerer may have died before it could hand the block over.
    if (answer && take_answer) prefix_of(answer).hand_to(platform::this_process());
    in_this_order();
    // Cleared after the unlinking, so if the process dies in between, delete_requests_of() still
    // finds the caller and repeats the removal; the walk then finds nothing to unlink.
    slot.caller = nullptr;
  }
  // From here claim_slot() may give the slot to any process, so nothing in it may be touched
  // afterwards.
  slot.requester = 0;
  return answer;
}

// The slot may pass to another request at any moment, which then has another number there.
void move_request(Interaction& slot, std::uint32_t sequence, ProcessNumber process) {
  std::uint64_t seen = slot.whereabouts;
  const bool first_queuing = seen == 0 && slot.requester == platform::this_process();
  // A word of 0 carries no number to compare, so it is accepted only from the process that owns
  // the slot. Otherwise the numbers must agree: a note for request 7 leaves a slot that now holds
  // 8 alone. If the word changes after it was read, the exchange fails and is not repeated.
  if (first_queuing || seen >> 32 == sequence) {
    slot.whereabouts.compare_exchange_strong(seen, whereabouts(sequence, process));
  }
}

}  // namespace

// Climbs the owners to the first entry with a queue, or to the last owner if none has one.
// Requests are listed and locked there, not at the caller.
DirectoryEntry& home_of(DirectoryEntry& caller) noexcept {
  DirectoryEntry* home = &caller;
  while (!has_queue(*home) && home->owner) home = home->owner;
  return *home;
}

std::uint32_t next_sequence() noexcept {
  std::uint32_t sequence = 0;
  while (sequence == 0) sequence = ++node_state().last_sequence;
  return sequence;
}

// Changes the home's request list without locking it, so the home's lock must already be held.
// Gives null when the table is full.
ICB* create_icb(DirectoryEntry& caller, MessageType type, std::uint32_t sequence) noexcept {
  Interaction* slot = claim_slot();
  if (!slot) return nullptr;
  QueuePart& part = queue_part(home_of(caller));
  slot->icb = {.next = part.requests, .type = type, .sequence = sequence};
  slot->icb.pending.set();
  slot->whereabouts = whereabouts(sequence, 0);
  slot->far_node = slot->next_hop = {};
  // Set once the ICB is complete and pending, since a search does not match a slot without a
  // caller.
  slot->caller = &caller;
  in_this_order();
  part.requests = &slot->icb;
  hint_for(sequence).store(static_cast<std::uint16_t>(slot - table().slots), std::memory_order_relaxed);
  return &slot->icb;
}

DirectoryEntry* requester_of(const ICB& icb) noexcept { return slot_of(const_cast<ICB&>(icb)).caller; }

MessageHeader* delete_icb(DirectoryEntry& caller, ICB& icb) noexcept {
  return remove_icb(caller, icb, false);
}

MessageHeader* take_answer_and_delete(DirectoryEntry& caller, ICB& icb) noexcept {
  return remove_icb(caller, icb, true);
}

ICB* find_own_icb(const DirectoryEntry& caller, std::uint32_t sequence) noexcept {
  Interaction* slot = find(caller.name, sequence);
  // Another process may run under the same name, so the slot must also belong to this one.
  return slot && slot->requester == platform::this_process() ? &slot->icb : nullptr;
}

// On true the answer belongs to the requester, which may free it at once; on false it stays with
// whoever called. An answer without a number goes to a request of the matching type from the same
// requester.
bool complete_request(MessageHeader* answer) noexcept {
  const RESNAME requester = answer->MSGDST;
  const std::uint32_t sequence = answer->sequence;
  const MessageType type = request_of(answer->MSGTYPE);
  const auto wanted = [&](const Interaction& slot) {
    return made_by(slot, requester) &&
           (sequence != 0 ? slot.icb.sequence == sequence : slot.icb.type == type);
  };
  if (sequence != 0) {
    Interaction* slot = find(requester, sequence);
    return slot && finish(*slot, answer, answer->MSGRC, wanted);
  }
  for (Interaction& slot : slots_in_use()) {
    // finish() refuses a closed request, and the search goes on. If slots 3 and 5 both match, a
    // first answer closes 3 and a second one, with 3 still undeleted, closes 5.
    if (wanted(slot) && finish(slot, answer, answer->MSGRC, wanted)) return true;
  }
  return false;
}

bool cancel_request(const RESNAME& requester, std::uint32_t sequence, Result result) noexcept {
  Interaction* slot = find(requester, sequence);
  return slot &&
         finish(*slot, nullptr, result, [&](const Interaction& s) { return s.icb.sequence == sequence; });
}

void note_queued(MessageHeader& message) noexcept {
  Interaction* slot = request_behind(message);
  if (!slot) return;
  move_request(*slot, message.sequence, 0);
  if (const RoutingArea* routing = routing_area(message)) {
    slot->far_node = node_part(message.MSGDST);
    slot->next_hop = routing->receiving_side;
  }
}

void note_taken(const MessageHeader& message) noexcept {
  if (Interaction* slot = request_behind(message))
    move_request(*slot, message.sequence, platform::this_process());
}

void cancel_requests_to_node(const NodeName& node) noexcept {
  const auto sent_there = [&](const Interaction& slot) {
    // A request that is still queued has taker 0 and is left alone.
    return taker_of(slot) != 0 && (slot.far_node == node || slot.next_hop == node);
  };
  for (Interaction& slot : slots_in_use()) {
    // A blank name is turned away because it would match the empty node names that create_icb()
    // puts in a slot.
    if (!node.blank() && sent_there(slot)) finish(slot, nullptr, rc::cancelled, sent_there);
  }
}

// `dead` must not be 0, which is the taker of requests that are still queued: they would all be
// cancelled.
void cancel_requests_taken_by(ProcessNumber dead) noexcept {
  const auto taken = [dead](const Interaction& slot) { return taker_of(slot) == dead; };
  for (Interaction& slot : slots_in_use()) {
    if (taken(slot)) finish(slot, nullptr, rc::cancelled, taken);
    // It may have died between storing an answer and waking the requester.
    if (DirectoryEntry* caller = slot.caller; caller && !is_open(slot) && slot.icb.pending.is_set()) {
      const Locked lock(home_of(*caller).lock);
      if (slot.caller == caller && !is_open(slot)) slot.icb.pending.clear();
    }
  }
}

void delete_requests_of(ProcessNumber dead) noexcept {
  for (Interaction& slot : slots_in_use()) {
    // An answer that it had got is its block, or still its dead answerer's, and goes with their blocks.
    if (slot.requester != dead) continue;
    if (DirectoryEntry* caller = slot.caller) {
      const Locked lock(home_of(*caller).lock);
      delete_icb(*caller, slot.icb);
    } else {
      slot.requester = 0;
    }
  }
}

// Has to run before the dead process's blocks are freed, or answers that requesters have yet to
// read would go with them.
void hand_over_answers_of(ProcessNumber dead) noexcept {
  for (Interaction& slot : slots_in_use()) {
    DirectoryEntry* caller = slot.caller;
    if (!caller || !slot.icb.flags.has(InteractionFlag::answered)) continue;
    const Locked lock(home_of(*caller).lock);
    if (slot.caller != caller || !slot.icb.flags.has(InteractionFlag::answered)) continue;
    // A requester that builds its requests itself may have freed the answer before deleting the request.
    MessageHeader* answer = slot.icb.answer;
    // The block test comes first, as the prefix of a freed block means nothing. The holder test
    // then passes over an answer already handed on, and a block that now belongs to someone else.
    if (node_state().heap.is_block(answer) && prefix_of(answer).held_by() == dead)
      prefix_of(answer).hand_to(slot.requester);
  }
}

}  // namespace qel::kernel
