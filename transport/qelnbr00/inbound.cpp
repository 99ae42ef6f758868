// Accepting calls, and making messages of what arrives.
#include <utility>

#include "qel/nls.h"
#include "runtime/kernel/heap.h"
#include "transport/common/intake.h"
#include "transport/qelnbr00/sessions.h"

namespace qel::transport {
namespace {

LogNames names_on(const Session& session) {
  return {session.local_block->name, session.local.view(), session.remote.view()};
}

// Answers a message of which only the beginning is at hand, if need be from the node's reserve of memory.
void answer_fragment(ByteView fragment, DirectoryEntry& partner, Result code) {
  Message message(
      static_cast<MessageHeader*>(kernel::allocate_block(header_area_size, kernel::Urgency::log)));
  // If even this block cannot be had, the message is dropped and its sender gets no answer.
  if (!message) return;
  copy_bytes({reinterpret_cast<std::byte*>(message.get()), header_area_size}, fragment);
  // The answer has no data part, so the length, data offset and conversion state copied from the
  // partner must not go on describing one.
  message->MSGLEN = header_area_size;
  message->MSGDATAOFF = 0;
  message->conversion_state = 0;
  mark_arrived(*message, partner);
  turn_back(std::move(message), code);
}

// On success the queue owns the block, and `message` lets go of it so that it is not freed twice.
// On failure `message` still owns it, and the caller can turn it back.
Result queue_to(DirectoryEntry& receiver, Message& message) {
  const Result result = QEL_ADDMSG(message.get(), &receiver);
  if (result == rc::ok) (void)message.release();
  return result;
}

}  // namespace

// Returns false only when the called name itself is no longer started. Every other refusal returns
// true, since it concerns this one call.
bool Sessions::accept(DirectoryEntry& name_block, const Arrival& call) {
  const Guard lock(mutex_);
  const NodeName local = network_name(name_block);
  // A partner that calls again is handed over only once the receive thread has taken in the end of its
  // previous session, so a session found here still stands.
  if (Session* known = tp_session_find(link_, local, call.caller)) {
    accept_second_call(*known, call.session);
    return true;
  }

  DirectoryEntry* partner = nullptr;
  Session* session = nullptr;
  Result result = nb_name_state(partner, call.caller, Side::remote);
  if (result == rc::ok) {
    const DirectoryEntry& receiver = *partner->live<NetworkNameRecord>()->receiver_entry;
    if (!receiver.started()) {
      nb_log(rc::not_running, {name_block.name, receiver.name});
      refuse_call(call.session, receiver, ControlReason::receiver_not_running);
      return true;
    }
    if (!name_block.started()) {
      nb_log(rc::network_name_stopped, {name_block.name}, {name_block.name});
      refuse_call(call.session, receiver, ControlReason::called_name_stopped);
      return false;
    }
    result = nb_session_new(session, name_block, *partner);
  }
  // Reached when the caller's name cannot be resolved and when no session can be made for it. The
  // call is then ended without an open answer.
  if (result != rc::ok) {
    log_session_failure(result, {name_block.name}, local, call.caller);
    layer_.hang_up(call.session);
    return true;
  }
  session->flags.set(SessionBit::inbound_only, partner->live<NetworkNameRecord>()->names_exchanged == 1);
  adopt(*session, call.session);
  return true;
}

// When two nodes call each other at once, the call of the one with the greater name is kept.
void Sessions::accept_second_call(Session& session, SessionId number) {
  // A data-only session always gives way to the new call, and an established one never does.
  // Between them lies the crossing of two calls: NODEA, called by PEER, has the smaller name and
  // adopts PEER's call, while PEER keeps its own call and holds NODEA's as the rival. Both ends
  // thus settle on the same session.
  if (session.flags.has(SessionBit::data_only)) return adopt(session, number);
  if (session.flags.has(SessionBit::established)) return layer_.hang_up(number);
  if (session.local.raw() < session.remote.raw()) return adopt(session, number);
  // Hung up only once the partner has answered our call: before that, it would give up its waiting messages.
  layer_.hang_up(std::exchange(session.rival_number, number));
}

void Sessions::adopt(Session& session, SessionId number) {
  // The new number is stored before the old one is hung up, so a late arrival for the old number
  // no longer finds this session.
  layer_.hang_up(std::exchange(session.id, number));
  if (!session.flags.has(SessionBit::data_only) &&
      nb_control_send(number, ControlFunction::open_answer) != Outcome::ok) {
    return nb_session_drop(session, rc::network_command_failed, Ending::broken);
  }
  establish(session);
}

// A data-only caller would take a refusal for data.
void Sessions::refuse_call(SessionId number, const DirectoryEntry& receiver, ControlReason reason) const {
  if (!takes_data_only(receiver))
    nb_control_send(number, ControlFunction::open_answer, ControlFlag::refused, reason);
  layer_.hang_up(number);
}

// Sorts one arrival: first the end of a session, then bare data, then control messages, and last
// whole messages for the router. The lock is held throughout, also while the rest of a long
// message is received.
void Sessions::receive(const DirectoryEntry& name_block, const Arrival& arrival, ByteView buffer) {
  const Guard lock(mutex_);
  Session* session = nb_session_by_number(arrival.session);
  if (arrival.code == Outcome::broken) {
    layer_.log_failure(session ? names_on(*session) : LogNames{name_block.name}, LinkOperation::receive_any,
                       arrival.code);
  }
  if (!session) {
    if (arrival.has_data())
      layer_.log_failure({name_block.name}, LinkOperation::receive_any, {Outcome::no_session});
    // The call that ended may be one held as a rival. Its number is forgotten, because hanging it
    // up later could hit a new session that has been given the same number.
    for (Session* other : sessions_of(link_)) {
      if (other->rival_number == arrival.session) other->rival_number = 0;
    }
    return layer_.hang_up(arrival.session);
  }
  if (arrival.ends_session()) return nb_session_drop(*session, rc::network_command_failed, Ending::broken);

  nb_session_touch(*session);
  const ByteView fragment = buffer.first(arrival.length);
  const bool more = arrival.code == Outcome::incomplete;
  // Tested before anything looks into the bytes, since bare data that happen to resemble a control
  // message are still data.
  if (session->flags.has(SessionBit::data_only)) return rebuild_data(*session, fragment, more);
  if (const ControlMessage* control = ControlMessage::in(fragment)) return obey(*session, *control);
  if (is_sound_message(fragment) &&
      record_in<MessageHeader>(fragment)->MSGTYPE != MessageType::session_control) {
    return rebuild_message(*session, fragment, more);
  }
  nb_log(rc::invalid_message, {name_block.name, name_block.name, name_block.name},
         {network_name(*session->partner_block)});
  // After an unsound header nothing in it can be used for an answer, so the session ends. A wrong
  // length is milder and is answered by rebuild_message.
  nb_session_drop(*session, rc::not_running, Ending::broken);
}

void Sessions::rebuild_message(Session& session, ByteView fragment, bool more) {
  DirectoryEntry& partner = *session.partner_block;
  const std::size_t announced = record_in<MessageHeader>(fragment)->MSGLEN;
  // A failed allocation does not return at once. `whole` is then empty, and the rest of the
  // message is still received and dropped, so that the next arrival on this session starts with a
  // header.
  Message message = allocate<MessageHeader>(announced);
  const ByteSpan whole(reinterpret_cast<std::byte*>(message.get()), message ? announced : 0);
  const std::size_t copied = copy_bytes(whole, fragment);
  // Counts the bytes that came, not those copied. If 256 are announced and 266 arrive, 256 are
  // copied but 266 counted, and the lengths differ below.
  std::size_t received = fragment.size();

  if (more && !receive_rest(session, whole.subspan(copied), received)) {
    // receive_rest has already dropped the session here, so this branch uses only `partner`, taken
    // beforehand, and the fragment.
    answer_fragment(fragment, partner, rc::network_command_failed);
  } else if (!message) {
    nb_log(rc::no_transport_memory, names_on(session), {Phrase::receive_buffer}, rc::no_memory);
    answer_fragment(fragment, partner, rc::no_transport_memory);
  } else if (received != announced) {
    nb_log(rc::wrong_message_length, names_on(session),
           {nb_hex(announced), nb_hex(received), network_name(partner)});
    answer_fragment(fragment, partner, rc::network_command_failed);
  } else {
    // The partner's own entries are replaced before the message is queued or turned back, because
    // both rely on them.
    mark_arrived(*message, partner);
    if (const Result refusal = queue_to(*session.receiver, message)) turn_back(std::move(message), refusal);
  }
}

void Sessions::rebuild_data(Session& session, ByteView fragment, bool more) {
  std::vector<std::byte> gathered;
  if (more) {
    // Bare data do not announce their length, so there must be room for the longest message. Data
    // that arrived complete skip this and are used where they lie.
    gathered.resize(layer_.longest_message());
    std::size_t received = copy_bytes(gathered, fragment);
    if (!receive_rest(session, ByteSpan(gathered).subspan(received), received)) return;
    fragment = ByteView(gathered).first(received);
  }
  MessageHeader* built = nullptr;
  if (const Result failure = QEL_BLDHDR2(session.partner_block, fragment.size(), &built)) {
    nb_log(rc::no_transport_memory, names_on(session), {Phrase::receive_buffer}, failure);
    return;
  }
  Message message(built);
  copy_bytes(message->data(), fragment);
  routing_area(*message)->receiving_side = network_name(*session.local_block);
  CountryRecord country;
  QEL_CTRY(&country);
  // Bare data do not say in which code page they are, so the node's PC code page is entered for
  // them.
  message->encode_representation = message->MSGCODEPAGE = country.pc_code_page;

  // A partner that sends bare data cannot be sent an error, so ending the session is the only sign
  // it gets. The message is freed on return.
  if (session.receiver->started() && queue_to(*session.receiver, message) == rc::ok) return;
  nb_log(rc::not_running, {session.local_block->name, session.receiver->name});
  nb_session_drop(session, rc::not_running, Ending::broken);
}

// Receives the rest of a message into `target`, dropping what does not fit, and counts all of it. False
// when that has cost the session.
bool Sessions::receive_rest(Session& session, ByteSpan target, std::size_t& received) {
  std::byte waste[4096];
  Arrival rest;
  do {
    // The target is used for the first pass only, and later passes go to `waste`. With 1,000 bytes
    // of room and 9,000 to come, the passes can bring 1,000, 4,096 and 3,904, and `received` grows
    // by all 9,000.
    rest = lan_.receive(session.id, target.empty() ? waste : std::exchange(target, {}));
    received += rest.length;
  } while (rest.code == Outcome::incomplete);
  if (rest.code == Outcome::ok) return true;
  nb_session_drop(session, layer_.log_failure(names_on(session), LinkOperation::receive, rest.code),
                  Ending::broken);
  return false;
}

}  // namespace qel::transport
