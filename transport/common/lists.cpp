#include "transport/common/lists.h"

#include <mutex>

namespace qel::transport {
namespace {

// The pointer in a chain that leads to the first element that fits, or else the null one at its end.
template <class Element, class Test>
Far<Element>& place_of(Far<void>& head, Far<Element> Element::*next, Test fits) {
  auto* place = reinterpret_cast<Far<Element>*>(&head);
  while (*place && !fits(**place)) place = &(place->get()->*next);
  return *place;
}

template <class Test>
Far<Link>& link_where(DirectoryEntry& transport, Test fits) {
  return place_of(transport.live<ProgramRecord>()->first_link, &Link::next_link, fits);
}

template <class Test>
Far<Session>& session_where(Link& link, Test fits) {
  return place_of(link.first_session, &Session::next, fits);
}

Far<Session>& place_in(Link& link, const Session& session) {
  return session_where(link, [&](const Session& listed) { return &listed == &session; });
}

}  // namespace

Result tp_link_add(Link& link) {
  DirectoryEntry& transport = *link.entry->owner;
  const Locked lock(transport.lock);
  Far<Link>& place = link_where(transport, [&](const Link& listed) { return listed.number == link.number; });
  if (place) return rc::link_number_in_use;
  link.next_link = nullptr;
  place = &link;
  return rc::ok;
}

Result tp_link_remove(Link& link) {
  DirectoryEntry& transport = *link.entry->owner;
  const Locked lock(transport.lock);
  Far<Link>& place = link_where(transport, [&](const Link& listed) { return &listed == &link; });
  if (!place) return rc::not_listed;
  place = link.next_link;
  return rc::ok;
}

DirectoryEntry* tp_link_find(DirectoryEntry& transport, std::uint16_t number) {
  const Locked lock(transport.lock);
  const Link* link = link_where(transport, [&](const Link& listed) { return listed.number == number; });
  return link ? link->entry.get() : nullptr;
}

void tp_session_add(Session& session, Link& link) {
  const Locked lock(link.entry->lock);
  session.next = static_cast<Session*>(link.first_session.get());
  link.first_session = &session;
}

Result tp_session_remove(Session& session, Link& link) {
  const Locked lock(link.entry->lock);
  Far<Session>& place = place_in(link, session);
  if (!place) return rc::not_listed;
  place = session.next;
  return rc::ok;
}

Session* tp_session_find(Link& link, const NodeName& local, const NodeName& remote, std::uint32_t tag) {
  const Locked lock(link.entry->lock);
  return session_where(link, [&](const Session& session) {
    if (session.tag != tag) return false;
    if (session.flags.has(SessionBit::taken_over))
      return session.next_local == local && session.next_remote == remote;
    return !session.flags.has(SessionBit::closing) && session.local == local && session.remote == remote;
  });
}

Session* tp_session_first(Link& link, const std::function<bool(const Session&)>& fits) {
  const Locked lock(link.entry->lock);
  return session_where(link, fits);
}

Session* tp_session_oldest(Link& link) {
  Session* oldest = nullptr;
  for (Session* session : sessions_of(link)) {
    if (session->usable() && (!oldest || session->last_use <= oldest->last_use)) oldest = session;
  }
  return oldest;
}

std::vector<Session*> sessions_of(Link& link) {
  const Locked lock(link.entry->lock);
  std::vector<Session*> sessions;
  for (auto* session = static_cast<Session*>(link.first_session.get()); session; session = session->next) {
    sessions.push_back(session);
  }
  return sessions;
}

Result tp_queue_put(Message& message, Session& session, Link& link) {
  WaitingMessage* waiting = allocate<WaitingMessage>().release();
  if (!waiting) return rc::no_memory;
  waiting->message = message.release();
  const Locked lock(link.entry->lock);
  (session.first_waiting ? session.last_waiting->next : session.first_waiting) = waiting;
  session.last_waiting = waiting;
  return rc::ok;
}

Message tp_queue_take(Session& session, Link& link) {
  const Locked lock(link.entry->lock);
  if (!place_in(link, session) || !session.first_waiting) return nullptr;
  const CorePtr<WaitingMessage> waiting(session.first_waiting.get());
  session.first_waiting = waiting->next;
  return Message(waiting->message.get());
}

}  // namespace qel::transport
