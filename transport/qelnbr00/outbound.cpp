// Sending messages, and calling a partner when there is no session to it.
#include <utility>

#include "runtime/services/delivery.h"
#include "transport/qelnbr00/sessions.h"

namespace qel::transport {

void Sessions::send(Message message) {
  Guard lock(mutex_);
  Session* session = nullptr;
  Result result = find_or_call(*message, session);
  if (result == rc::ok && session->usable() && !session->first_waiting)
    return transmit(lock, *session, std::move(message));
  if (result == rc::ok) result = tp_queue_put(message, *session, link_);
  if (result != rc::ok) tp_answer(std::move(message), result);
}

Result Sessions::find_or_call(const MessageHeader& message, Session*& session) {
  const RoutingArea* routing = routing_area(const_cast<MessageHeader&>(message));
  // One that has arrived and was not routed on is addressed to a block of this adapter.
  if (!routing || routing->arrived_on) return rc::not_in_directory;
  if (nb_wire_extent(message).size() > layer_.longest_message())
    return nb_log(rc::too_long_for_transport, names_of(&message));

  const NodeName &from = routing->sending_side, &to = routing->receiving_side;
  session = tp_session_find(link_, from, to);
  if (!session || session->flags.has(SessionBit::inbound_only)) session = tp_session_find(link_, to, from);
  if (session) return rc::ok;

  DirectoryEntry *local = nullptr, *partner = nullptr;
  Result result = nb_name_state(partner, to, Side::remote);
  if (result == rc::remote_name_undefined) return rc::not_in_directory;
  if (result == rc::ok) result = nb_name_state(local, from, Side::local);
  if (result == rc::ok) result = call(message, *local, *partner, session);
  // A failed command has been logged with its code.
  if (result != rc::ok && result != rc::network_command_failed && is_worth_logging(&message)) {
    log_session_failure(result, names_of(&message), from, to);
  }
  return result;
}

Result Sessions::call(const MessageHeader& message, DirectoryEntry& local, DirectoryEntry& partner,
                      Session*& session) {
  if (const Result failure = nb_session_new(session, local, partner)) return failure;
  if (partner.live<NetworkNameRecord>()->names_exchanged == 1) {
    session->flags.set(SessionBit::names_exchanged);
    std::swap(session->local, session->remote);
  }
  // The session may be gone by the time the call ends, so it is known by its serial number.
  const LinkCode code = lan_.call(network_name(local), network_name(partner),
                                  [this, serial = session->serial](LinkCode ended, SessionId number) {
                                    call_completed(serial, ended, number);
                                  });
  if (code == Outcome::pending) return rc::ok;
  nb_session_drop(*session, rc::network_command_failed, Ending::broken);
  if (code == Outcome::no_answer) return rc::network_name_not_found;
  if (is_worth_logging(&message)) layer_.log_failure(names_of(&message), LinkOperation::call, code);
  return rc::network_command_failed;
}

void Sessions::call_completed(std::uint32_t serial, LinkCode code, SessionId number) {
  const Guard lock(mutex_);
  const bool connected = code == Outcome::ok;
  Session* session = session_by_serial(serial);
  if (!session || session->id != 0) {
    // The session was closed meanwhile, or the partner's own call has come first.
    if (connected) layer_.hang_up(number);
  } else if (connected) {
    session->id = number;
    if (session->flags.has(SessionBit::data_only)) establish(*session);
  } else {
    const MessageHeader* first = first_waiting(*session);
    if (is_worth_logging(first)) layer_.log_failure(names_of(first), LinkOperation::call, code);
    nb_session_drop(*session, rc::network_command_failed, Ending::broken);
  }
}

// Gives the lock up, after which the session may be gone.
void Sessions::transmit(Guard& lock, Session& session, Message message) {
  nb_session_touch(session);
  if (services::is_log(message->MSGTYPE)) log_record_sent();
  const std::uint32_t serial = session.serial;
  const auto number = static_cast<SessionId>(session.id);
  lock.unlock();

  // The partner would end the session for a higher one.
  message->priority = std::min<std::uint16_t>(message->priority, highest_priority_word);
  const LinkCode code = layer_.send(number, nb_wire_extent(*message));
  if (code == Outcome::ok) {
    if (message->MSGFLAGS.has(MessageFlag::data_only)) tp_answer(std::move(message), rc::ok);
    return;
  }
  const Result failure = layer_.log_failure(names_of(message.get()), LinkOperation::send, code);
  tp_answer(std::move(message), failure);
  lock.lock();
  if (Session* lost = session_by_serial(serial)) nb_session_drop(*lost, failure, Ending::broken);
}

}  // namespace qel::transport
