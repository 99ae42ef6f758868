// Chains of blocks, and the ICCBs of a communication program with their queues of messages.
#include <cstring>
#include <ctime>

#include "qel/connection/msg.h"
#include "qel/connection_control.h"
#include "qel/core.h"

namespace qel::connection {
namespace {

// Every core block and message has four free bytes in front of it.
Far<void>& link_of(void* element) {
  // The reference points into the element's own prefix, so assigning to it relinks the chain in
  // place. An element without those four bytes in front of it must not be passed here.
  return *reinterpret_cast<Far<void>*>(static_cast<std::byte*>(element) - 4);
}

std::int32_t now() {
  std::uint32_t seconds = 0;
  QELTSEC(&seconds);
  return static_cast<std::int32_t>(seconds);
}

// Priorities compare as signed 16-bit numbers: a stored 0xFFFF counts as -1 and goes ahead of 0.
std::int16_t priority_of(const MessageHeader& message) {
  return static_cast<std::int16_t>(message.priority.get());
}

// The search starts behind `current`, or at the head when it is null. Passing the last hit back in
// therefore gives the next one; with no match left, `found` becomes null.
template <class Test>
Result find_after(ICCB** found, ICCB* current, Far<void>* head, Test matches) {
  void* at = current;
  for (;;) {
    void* next = nullptr;
    if (QELGETNNTE(&next, at, head) != rc::ok) break;
    if (matches(*static_cast<ICCB*>(next))) {
      *found = static_cast<ICCB*>(next);
      return rc::ok;
    }
    at = next;
  }
  *found = nullptr;
  return rc::not_listed;
}

}  // namespace

extern "C" {

// The element takes over the old head before the head points at it; the other order would link it
// to itself. The newest element thus stands first.
Result QELCHAINNTE(void* element, Far<void>* head) noexcept {
  link_of(element) = *head;
  *head = element;
  return rc::ok;
}

// The walk goes over the links, not the elements, so the head and a link in the middle are changed
// in the same way.
Result QELDCHAINNTE(void* element, Far<void>* head) noexcept {
  // A valid far pointer may have a zero low word: the whole pointer says whether a link ends the chain.
  for (Far<void>* link = head; link->get(); link = &link_of(link->get())) {
    if (link->value() == Far<void>(element).value()) {
      *link = link_of(element);
      return rc::ok;
    }
  }
  return rc::not_listed;
}

// At the end of the chain `next` is set to null as well, and the result differs from the
// `not_listed` of the searches.
Result QELGETNNTE(void** next, void* current, Far<void>* head) noexcept {
  *next = current ? link_of(current).get() : head->get();
  return *next ? rc::ok : msg::end_of_chain;
}

std::int16_t QELCOMP_REG(const void* a, const void* b) noexcept { return QEL_CMPSTRS(a, b, 8); }

// Just the low 16 bits of the id count: an ICCB with id 0x10007 is found as 7.
Result QELFINDICCBC(ICCB** found, Far<void>* head, std::uint16_t id) noexcept {
  return find_after(found, nullptr, head,
                    [&](const ICCB& iccb) { return static_cast<std::uint16_t>(iccb.id.get()) == id; });
}

Result QELGNTICCBLR(ICCB** found, ICCB* current, Far<void>* head, const char* name) noexcept {
  return find_after(found, current, head,
                    [&](const ICCB& iccb) { return QELCOMP_REG(iccb.first_name.data(), name) == 0; });
}

Result QELGNTICCBRR(ICCB** found, ICCB* current, Far<void>* head, const char* name) noexcept {
  return find_after(found, current, head,
                    [&](const ICCB& iccb) { return QELCOMP_REG(iccb.second_name.data(), name) == 0; });
}

// Considers ICCBs that are marked reusable and not in use, and takes the one with the smallest
// `built`.
Result QELFINDOLDICCB(ICCB** found, Far<void>* head) noexcept {
  *found = nullptr;
  for (void* at = head->get(); at; at = link_of(at).get()) {
    auto& iccb = *static_cast<ICCB*>(at);
    if (!iccb.flags.has(IccbFlag::reusable) || iccb.flags.has(IccbFlag::in_use)) continue;
    // Of equal ages the one nearer the end of the chain.
    if (!*found || iccb.built <= (*found)->built) *found = &iccb;
  }
  return *found ? rc::ok : rc::not_listed;
}

Result QELBLDICCB(ICCB** built, const char* first_name, const char* second_name, Far<void>* head) noexcept {
  void* block = nullptr;
  // On failure `built` is left unwritten and the chain is unchanged.
  if (const Result failure = QEL_GETMAIN(MemoryKind::control, sizeof(ICCB), &block)) return failure;
  auto* iccb = new (block) ICCB{};
  std::memcpy(iccb->first_name.data(), first_name, 8);
  std::memcpy(iccb->second_name.data(), second_name, 8);
  iccb->built = now();
  *built = iccb;
  return QELCHAINNTE(iccb, head);
}

// Resets an ICCB for its next use without moving it. Its chain link lies in front of the block,
// outside what is overwritten, so it keeps its place in the chain. The queued messages are carried
// over too.
Result QELRBLDICCB(ICCB* iccb) noexcept {
  const ICCB old = *iccb;
  // Freed now, because the reset drops the block's pointer to it.
  if (old.owned) QEL_FREEMAIN(old.owned.get());
  *iccb = ICCB{};
  iccb->word_0 = old.word_0;
  iccb->messages = old.messages;
  iccb->word_60 = old.word_60;
  // The low word is kept and sign-extended: 0x8009 becomes 0xFFFF8009, and 0x10007 becomes 7. A
  // search by the low 16 bits still finds the ICCB.
  iccb->id =
      static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(old.id.get() & 0xFFFF)));
  iccb->first_name = old.next_first_name;
  iccb->second_name = old.next_second_name;
  iccb->built = now();
  return rc::ok;
}

Result QELPUTM2(void*, ICCB* iccb, MessageHeader* message) noexcept {
  auto* head = reinterpret_cast<Far<void>*>(&iccb->messages);
  Far<void>* link = head;
  // Passing over equal priorities keeps arrival order among them. With 3 and 5 queued, a new 5
  // goes behind the old one, and a 1 goes to the front.
  while (link->get() && priority_of(*static_cast<MessageHeader*>(link->get())) <= priority_of(*message)) {
    link = &link_of(link->get());
  }
  link_of(message) = *link;
  *link = message;
  return rc::ok;
}

Result QELGETM2(void*, ICCB* iccb, MessageHeader** message) noexcept {
  *message = iccb->messages.get();
  if (!*message) return rc::queue_empty;
  // The message leaves the queue here and belongs to the caller, who has to free or answer it.
  iccb->messages = static_cast<MessageHeader*>(link_of(*message).get());
  return rc::ok;
}

// Empties the queue first, since the ICCB holds the head of it, and unchains the block before
// freeing it, since its link lies in the freed memory.
Result QELNCRELICCB(ICCB* iccb, ProgramBlock* owner, std::uint16_t code) noexcept {
  MessageHeader* message = nullptr;
  while (QELGETM2(nullptr, iccb, &message) == rc::ok) QELNCRESP(message, code);
  QELDCHAINNTE(iccb, reinterpret_cast<Far<void>*>(&owner->iccbs));
  return QEL_FREEMAIN(iccb);
}

}  // extern "C"

}  // namespace qel::connection
