// Opening, carrying and ending associations.
#include "transport/qelmar00/associations.h"

#include <algorithm>
#include <chrono>

#include "platform/core/node.h"
#include "qel/nls.h"
#include "qel/templates.h"
#include "qel/transport/msg.h"
#include "runtime/services/delivery.h"
#include "transport/common/intake.h"
#include "transport/qelmar00/log.h"
#include "transport/qelmar00/transfer_form.h"

namespace qel::transport {

using mms::Code;

namespace {

// How long a stop waits for the partners to confirm the releases it has asked for.
constexpr std::chrono::seconds release_patience{10};

LogNames names_on(const Session& session) {
  return {session.local_block->name, session.local.view(), session.remote.view()};
}

// An entity's network name: the part of its full name before the dot.
NodeName network_part(const mms::EntityName& entity) { return resource_part(entity.view()); }

// Once QEL_ADDMSG has accepted the message, the queue owns its storage, so the pointer lets go
// without freeing it. On a refusal the message stays with the caller, who can still answer it or
// let it be freed.
Result queue_to(DirectoryEntry& receiver, Message& message) {
  const Result result = QEL_ADDMSG(message.get(), &receiver);
  if (result == rc::ok) (void)message.release();
  return result;
}

// The data part's length word in the partner's representation, as its data are, for a receiver that reads
// the part in that form.
Result to_partner_form(DataPartLength& length, std::uint16_t representation) {
  // Describes one group that occurs once and holds a single u32, which is the whole of the length
  // word.
  static constexpr TemplateElement one_number[] = {
      {1, DataType::group, 1}, {1, DataType::u32, sizeof(DataPartLength)}, {0, DataType::end, 0}};
  RepresentationSelector selector{.encoding = representation};
  TemplateOptions options{.elements = one_number, .selector = &selector};
  // The value is copied first because the encoded form is written back over the length word
  // itself.
  const DataPartLength internal = length;
  return QEL_ENCODE2(&options, &internal, &length, sizeof length);
}

// The bytes of a message that travel: all of them, or of data only the data behind their length.
ByteView wire_extent(const MessageHeader& message) {
  const ByteView whole(reinterpret_cast<const std::byte*>(&message), message.MSGLEN.get());
  if (!message.MSGFLAGS.has(MessageFlag::data_only)) return whole;
  // An offset of 0 means that there is no data part, so nothing is left to travel.
  if (message.MSGDATAOFF == 0) return {};
  // With MSGLEN 500, MSGDATAOFF 400 and a length word of 4 bytes, bytes 404 to 499 travel, 96 in
  // all. The minimum makes the extent empty, not out of range, when the offset and the length word
  // reach past the end.
  return whole.subspan(std::min<std::size_t>(whole.size(), message.MSGDATAOFF + sizeof(DataPartLength)));
}

}  // namespace

Associations::~Associations() {
  const Guard lock(mutex_);
  // No release is asked for or waited for here; the records are dropped at once and count as
  // stopped.
  for (Session* session : sessions_of(link_)) tp_session_drop(*session, rc::stopping, Ending::stopped);
}

// The message is sent at once, put on the session's queue, or answered with the result that
// stopped it. Another thread can find a session whose connect is still under way, because open
// gives the lock up meanwhile; its message then waits on the queue.
void Associations::send(Message message) {
  Guard lock(mutex_);
  Session* session = nullptr;
  Result result = find_or_open(*message, session, lock);
  // Messages that already wait must go first, so even a usable session gets this one behind them.
  if (result == rc::ok && session->usable() && !session->first_waiting)
    return transmit(lock, *session, std::move(message));
  if (result == rc::ok) {
    result = tp_queue_put(message, *session, link_);
    if (result != rc::ok)
      result = mar_log(rc::no_transport_memory, names_of(message.get()), {Phrase::queued_message});
  }
  if (result != rc::ok) tp_answer(std::move(message), result);
}

// A result of rc::ok does not mean that the session can carry a message yet: one that was taken
// over for these names still has its old association to end. The caller must check before it
// transmits.
Result Associations::find_or_open(const MessageHeader& message, Session*& session, Guard& lock) {
  const RoutingArea* routing = routing_area(const_cast<MessageHeader&>(message));
  // One that has arrived and was not routed on is addressed to a block of this CACB.
  if (!routing || routing->arrived_on) return rc::not_in_directory;
  const NodeName &from = routing->sending_side, &to = routing->receiving_side;
  session = tp_session_find(link_, from, to);
  if (session) return rc::ok;

  DirectoryEntry *local = nullptr, *partner = nullptr;
  Result result = tp_name_check(local, block_, from, Side::local);
  if (result == rc::ok) result = tp_name_check(partner, block_, to, Side::remote);
  if (result != rc::ok) {
    // The sender gets the result in any case; is_worth_logging decides only whether the log gets
    // it too.
    if (is_worth_logging(&message)) mar_log(result, names_of(&message), {from.str(), to.str(), block_.name});
    return result;
  }
  return open(lock, *local, *partner, session);
}

// Connects without the lock, since the called side answers in its own time.
Result Associations::open(Guard& lock, DirectoryEntry& local, DirectoryEntry& partner, Session*& session) {
  // At the limit no record is added. The session that tp_session_oldest offers is changed to the
  // new pair of names, and the message waits on its record; with 4 of 4 sessions in use, the count
  // stays at 4.
  if (link_.sessions_in_use >= link_.most_sessions) {
    session = tp_session_oldest(link_);
    if (!session) {
      return mar_log(rc::session_table_full, {block_.name, local.name, partner.name},
                     {network_name(local), network_name(partner), block_.name});
    }
    take_over(*session, network_name(local), network_name(partner));
    return rc::ok;
  }
  if (const Result failure = tp_session_new(session, local, partner)) {
    return mar_log(failure, {block_.name, local.name, partner.name}, {Phrase::association_record});
  }
  session->flags.set(SessionBit::converted, partner.live<NetworkNameRecord>()->representation != 0);
  // The record may be dropped while the lock is off, so its serial number is kept to look it up
  // again, and the names for the call are copied.
  const std::uint32_t serial = session->serial;
  const RESNAME calling = local.name, called = partner.name;
  const LogNames names = names_on(*session);
  lock.unlock();
  mms::AssociationId association = 0;
  const Code code = Mms::connect(calling.view(), called.view(), association);
  lock.lock();

  session = session_by_serial(serial);
  // The caller gets rc::session_table_full whatever the code of the connect was; the log alone
  // tells the causes apart.
  if (code != Code::ok) {
    if (code == Code::refused) {
      mar_log(rc::session_table_full, names, {calling.str(), called.str(), block_.name});
    } else {
      log_call_failure(names, MmsCall::connect, code);
    }
    if (session) tp_session_drop(*session, rc::session_table_full, Ending::broken);
    session = nullptr;
    return rc::session_table_full;
  }
  if (!session) {
    // Its name has been stopped meanwhile.
    layer_.hang_up(association);
    return rc::stopping;
  }
  // by_association finds a record by this id and the exists bit, so both are set before the lock
  // is next given up and an event can look for them.
  session->id = association;
  session->flags.set(SessionBit::exists);
  if (const Result failure = post_receive(*session)) {
    tp_session_drop(*session, failure, Ending::broken);
    session = nullptr;
    return failure;
  }
  establish(*session);
  return rc::ok;
}

// Gives the lock up, after which the association may be gone.
void Associations::transmit(Guard& lock, Session& session, Message message) {
  tp_session_touch(session);
  if (services::is_log(message->MSGTYPE)) log_record_sent();
  // What the send needs of the session is read before the unlock. After it the reference may point
  // to a dropped record and must not be used.
  const mms::AssociationId association = session.id;
  const bool converts = session.flags.has(SessionBit::converted);
  lock.unlock();

  const bool data_only = message->MSGFLAGS.has(MessageFlag::data_only);
  ByteView bytes = wire_extent(*message);
  if (bytes.size() > layer_.longest_message()) {
    const Result failure = mar_log(rc::too_long_for_transport, names_of(message.get()));
    return tp_answer(std::move(message), failure);
  }
  // Declared out here because bytes may come to point into it, and it must last until the send.
  std::vector<std::byte> form;
  // Data-only bytes go out as they are, even to a partner with another representation.
  if (converts && !data_only) {
    const TransferForm* transfer = TransferForm::get();
    Result failure = transfer ? transfer->encode(*message, form) : rc::no_system_templates;
    if (failure != rc::ok) {
      failure = mar_log(failure, names_of(message.get()));
      return tp_answer(std::move(message), failure);
    }
    bytes = form;
  }
  const LinkCode code = layer_.send(association, bytes);
  if (code == Outcome::ok) {
    // A data-only message is answered here as soon as the layer has accepted its bytes. Any other
    // is just freed on return, with no answer from this side.
    if (data_only) tp_answer(std::move(message), rc::ok);
    return;
  }
  // Outcomes other than ok and failed are not logged here, but the sender still gets their number
  // as its answer.
  if (code.outcome == Outcome::failed) {
    layer_.log_failure(names_of(message.get()), LinkOperation::send, code);
  }
  tp_answer(std::move(message), code.number);
}

// The block belongs to Mms once the receive is accepted, until on_event takes it back. If the
// receive fails, the block is freed here and the association is hung up, but the record stays for
// the caller to drop.
Result Associations::post_receive(Session& session) {
  auto block = std::make_unique<mms::ReceiveBlock>();
  block->association_record = &session;
  block->link = static_cast<void*>(this);
  block->association = session.id;
  const Code code = Mms::receive(session.id, *block);
  if (code == Code::ok) {
    (void)block.release();
    return rc::ok;
  }
  layer_.hang_up(session.id);
  return log_call_failure(names_on(session), MmsCall::receive, code);
}

// An id counts only together with the exists bit, because a record that is still connecting or
// being reopened has no association to match.
Session* Associations::by_association(mms::AssociationId association) const {
  return session_where([association](const Session& session) {
    return session.flags.has(SessionBit::exists) && session.id == association;
  });
}

// Begins to change a session to another pair of names, and returns before that is done. The names
// and the waiting call are kept in the record. When the end of the old association comes in as an
// event, on_event sees the taken_over bit and calls reopen. A waiting call of 0 means that this
// node connects.
void Associations::take_over(Session& session, const NodeName& local, const NodeName& remote,
                             mms::AssociationId waiting_call) {
  session.flags.set(SessionBit::taken_over);
  session.flags.set(SessionBit::closing);
  session.next_local = local;
  session.next_remote = remote;
  session.waiting_call = waiting_call;
  assemblies_[session.serial].ending = Ending::displaced;
  // If the release cannot be asked for, hanging up ends the old association instead, since the
  // record can serve its new names only after that end.
  if (const Code code = Mms::release_request(session.id); code != Code::ok) {
    log_call_failure(names_on(session), MmsCall::release_request, code);
    layer_.hang_up(session.id);
  }
}

// The association that was taken over has ended; the record serves the new pair of names, for which this
// node connects or the waiting call is answered.
void Associations::reopen(Guard& lock, Session& session) {
  // Pieces of a message that the old association had not finished go with its assembly.
  assemblies_.erase(session.serial);
  if (joins_nodes(session)) watch_.session_ended(network_name(*session.partner_block), Ending::displaced);
  // Taken out of the record, so that the call is answered here and not a second time.
  const mms::AssociationId waiting_call = std::exchange(session.waiting_call, 0);
  const NodeName local_name = session.next_local, remote_name = session.next_remote;
  DirectoryEntry *local = nullptr, *partner = nullptr;
  Result result = tp_name_check(local, block_, local_name, Side::local);
  if (result == rc::ok) result = tp_name_check(partner, block_, remote_name, Side::remote);
  if (result != rc::ok) {
    mar_log(result, {block_.name, local_name.view(), remote_name.view()},
            {local_name.str(), remote_name.str()});
    // The partner behind the waiting call still expects an answer, so it is refused before the
    // record goes.
    if (waiting_call != 0) Mms::answer(waiting_call, false);
    session.flags.clear(SessionBit::established);
    return tp_session_drop(session, result, Ending::displaced);
  }
  // This also removes taken_over and closing. If they stayed, the end of the new association would
  // start another reopen and be kept out of the log.
  session.flags = {};
  session.local = local_name;
  session.remote = remote_name;
  session.next_local = session.next_remote = {};
  session.local_block = local;
  session.partner_block = partner;
  session.receiver = partner->live<NetworkNameRecord>()->receiver_entry;
  session.id = 0;
  session.flags.set(SessionBit::data_only, takes_data_only(*session.receiver));
  session.flags.set(SessionBit::converted, partner->live<NetworkNameRecord>()->representation != 0);
  tp_session_touch(session);

  mms::AssociationId association = waiting_call;
  Code code = Code::ok;
  const std::uint32_t serial = session.serial;
  const LogNames names = names_on(session);
  // Answering is done under the lock. Connecting waits for the partner, so that branch gives the
  // lock up, and the record must be looked up again afterwards.
  if (waiting_call != 0) {
    code = Mms::answer(association, true);
    if (code != Code::ok) log_call_failure(names, MmsCall::answer, code);
  } else {
    const RESNAME calling = local->name, called = partner->name;
    lock.unlock();
    code = Mms::connect(calling.view(), called.view(), association);
    lock.lock();
    if (code != Code::ok) log_call_failure(names, MmsCall::connect, code);
  }
  Session* reopened = session_by_serial(serial);
  if (!reopened) {
    // The record went while the lock was off, so nothing else would end the association that has
    // just been made.
    if (code == Code::ok) layer_.hang_up(association);
    return;
  }
  if (code != Code::ok) return tp_session_drop(*reopened, rc::session_table_full, Ending::broken);
  reopened->id = association;
  reopened->flags.set(SessionBit::exists);
  if (const Result failure = post_receive(*reopened))
    return tp_session_drop(*reopened, failure, Ending::broken);
  establish(*reopened);
}

// The record itself goes at once, where take_over would keep it for new names.
void Associations::displace(Session& oldest) {
  oldest.flags.set(SessionBit::closing);
  tp_session_drop(oldest, rc::session_table_full, Ending::displaced);
}

// Works in three steps: notes and marks the sessions under the lock, asks for their releases
// without it, then waits until the events have removed them. What is left after release_patience
// is torn down without the partner's confirmation.
void Associations::close_all_of(const DirectoryEntry& name_block) {
  Guard lock(mutex_);
  std::vector<std::uint32_t> serials;
  std::vector<mms::AssociationId> to_release;
  for (Session* session : sessions_of(link_)) {
    if (session->local_block != &name_block && session->partner_block != &name_block) continue;
    // Sessions that are already closing are waited for as well, but their release is not asked for
    // again.
    serials.push_back(session->serial);
    if (session->flags.has(SessionBit::closing)) continue;
    session->flags.set(SessionBit::closing);
    assemblies_[session->serial].ending = Ending::stopped;
    to_release.push_back(session->id);
  }
  // on_event needs the lock to tear the sessions down, so it stays free during the release calls.
  lock.unlock();
  for (const mms::AssociationId association : to_release) {
    // A node that went under its transport ended without being stopped: its partners must see the
    // association break, and so take the node for failed.
    if (platform::node_gone()) {
      layer_.hang_up(association);
    } else if (const Code code = Mms::release_request(association); code != Code::ok) {
      log_call_failure({block_.name, name_block.name}, MmsCall::release_request, code);
      layer_.hang_up(association);
    }
  }
  lock.lock();
  // Serial numbers are looked up because a pointer noted earlier may be stale by now. If no
  // session used the name, the list is empty, the test holds and the wait ends at once.
  const auto gone = [&] {
    return std::ranges::none_of(serials, [this](std::uint32_t serial) { return session_by_serial(serial); });
  };
  ended_.wait_for(lock, release_patience, gone);
  for (const std::uint32_t serial : serials) {
    if (Session* left = session_by_serial(serial)) teardown(*left, rc::stopping, Ending::stopped);
  }
}

// The call is accepted only when both names are known and a record exists for it. Whatever fails
// earlier refuses the call, so that the partner does not wait in vain; a failure after the
// acceptance drops the record.
void Associations::accept(DirectoryEntry& name_block, const mms::DataControlBlock& indication) {
  const NodeName called = network_part(indication.called), calling = network_part(indication.calling);
  const mms::AssociationId association = indication.association;
  Guard lock(mutex_);
  DirectoryEntry *local = nullptr, *partner = nullptr;
  Result result = tp_name_check(local, block_, called, Side::local);
  // The called name must lead to the very block that the call came in on; a match with another
  // local name is refused.
  if (result == rc::ok && local != &name_block) result = rc::local_name_undefined;
  if (result == rc::ok) result = tp_name_check(partner, block_, calling, Side::remote);
  if (result != rc::ok) {
    mar_log(result, {block_.name, called.view(), calling.view()}, {called.str(), calling.str()});
    lock.unlock();
    Mms::answer(association, false);
    return;
  }
  Session* session = nullptr;
  if (link_.sessions_in_use >= link_.most_sessions) {
    // The call waits for its answer until the association taken over has ended.
    if (Session* oldest = tp_session_oldest(link_)) return take_over(*oldest, called, calling, association);
    mar_log(rc::session_table_full, {block_.name, called.view(), calling.view()},
            {called.str(), calling.str(), block_.name});
    lock.unlock();
    Mms::answer(association, false);
    return;
  }
  if (const Result failure = tp_session_new(session, name_block, *partner)) {
    mar_log(failure, {block_.name, called.view(), calling.view()}, {Phrase::association_record});
    lock.unlock();
    Mms::answer(association, false);
    return;
  }
  // Set before the call is accepted, because the association can have events from then on.
  // on_event looks for this id as soon as the lock is free.
  session->id = association;
  session->flags.set(SessionBit::exists);
  session->flags.set(SessionBit::converted, partner->live<NetworkNameRecord>()->representation != 0);
  if (const Code code = Mms::answer(association, true); code != Code::ok) {
    tp_session_drop(*session, log_call_failure(names_on(*session), MmsCall::answer, code), Ending::broken);
    return;
  }
  if (const Result failure = post_receive(*session))
    return tp_session_drop(*session, failure, Ending::broken);
  establish(*session);
}

// Takes the receive block back first, so that it is freed on every way out, even if no session
// matches. An event without an error ends with the next receive; without it the session would hear
// nothing more, not even of its own end.
void Associations::on_event(const mms::DataControlBlock& event) {
  const std::unique_ptr<mms::ReceiveBlock> block(event.receive.get());
  Guard lock(mutex_);
  Session* session = by_association(event.association);
  if (!session) return;
  Assembly& assembly = assemblies_[session->serial];

  if (event.error != Code::ok) {
    // The end of a closing session is no failure, whatever code it comes with.
    const bool expected =
        session->flags.has(SessionBit::closing) ||
        (session->flags.has(SessionBit::taken_over) && event.error == Code::association_ended);
    if (!expected) log_call_failure(names_on(*session), MmsCall::event, event.error);
    // Tested before the teardown, since a record that was taken over must live on for its new
    // names.
    if (session->flags.has(SessionBit::taken_over)) return reopen(lock, *session);
    // The ending is passed by value, so it outlasts the assembly that teardown erases.
    return teardown(*session, rc::ok, assembly.ending);
  }
  switch (event.kind) {
    case mms::EventKind::data:
      tp_session_touch(*session);
      take_units(*session, event);
      break;
    case mms::EventKind::release_asked:
      release_asked(*session);
      break;
    // The record stays until a later event reports the end of the association; the closing bit
    // keeps that event from being logged as another failure.
    case mms::EventKind::aborted_by_provider:
      log_call_failure(names_on(*session), MmsCall::event, Code::provider_abort);
      session->flags.set(SessionBit::closing);
      break;
    default:
      break;
  }
  if (post_receive(*session) != rc::ok) teardown(*session, rc::session_table_full, assembly.ending);
}

// Confirms the release but leaves the record in place. It goes when the end of the association
// reaches on_event, which takes the ending from the assembly and so reports it as stopped.
void Associations::release_asked(Session& session) {
  session.flags.set(SessionBit::closing);
  assemblies_[session.serial].ending = Ending::stopped;
  if (const Code code = Mms::release_response(session.id); code != Code::ok) {
    log_call_failure(names_on(session), MmsCall::release_response, code);
    layer_.hang_up(session.id);
  }
}

// Answers what waits on it, unless a result says otherwise, as a message that no association could carry.
void Associations::teardown(Session& session, Result code, Ending ending) {
  assemblies_.erase(session.serial);
  tp_session_drop(session, code != rc::ok ? code : rc::session_table_full, ending);
  // Wakes close_all_of, which waits for its serial numbers to disappear.
  ended_.notify_all();
}

// A message may be spread over several units and events, and one event may finish more than one
// message. Units whose last is 0, 1 and 1 give a message of two units and then one of a single
// unit.
void Associations::take_units(Session& session, const mms::DataControlBlock& event) {
  Assembly& assembly = assemblies_[session.serial];
  const bool data_only = session.flags.has(SessionBit::data_only);
  for (std::size_t index = 0; index < event.unit_count; ++index) {
    const mms::DataUnit& unit = event.units.get()[index];
    const ByteView bytes(unit.data.get(), unit.length);
    if (data_only) {
      take_data_unit(session, assembly, bytes);
    } else {
      take_message_unit(session, assembly, bytes);
    }
    if (unit.last == 0) continue;
    if (data_only) {
      finish_data(session, assembly);
    } else {
      finish_message(session, assembly);
    }
  }
}

// The first unit must hold the header, which gives the length to allocate; later units are
// appended. After a failure the state is dropping, and further units are ignored until
// finish_message resets it.
void Associations::take_message_unit(Session& session, Assembly& assembly, ByteView unit) {
  if (assembly.state == Assembly::State::dropping) return;
  // Declared out here because unit may come to point into it, and the copy at the end still reads
  // it.
  std::vector<std::byte> decoded;
  if (assembly.state == Assembly::State::idle) {
    if (session.flags.has(SessionBit::converted)) {
      const TransferForm* transfer = TransferForm::get();
      const Result failure = transfer ? transfer->decode(unit, decoded) : rc::no_system_templates;
      if (failure != rc::ok) {
        mar_log(failure, names_on(session), {network_name(*session.partner_block)});
        assembly.state = Assembly::State::dropping;
        return;
      }
      unit = decoded;
    }
    // MSGLEN becomes the size of the allocation and the limit for all pieces, so it is read only
    // from a unit that has passed this check.
    if (!is_sound_message(unit)) {
      mar_log(rc::invalid_message, names_on(session), {network_name(*session.partner_block)});
      assembly.state = Assembly::State::dropping;
      return;
    }
    assembly.expected = record_in<MessageHeader>(unit)->MSGLEN;
    assembly.message = allocate<MessageHeader>(assembly.expected);
    if (!assembly.message) {
      mar_log(rc::no_transport_memory, names_on(session), {Phrase::receive_buffer});
      assembly.state = Assembly::State::dropping;
      return;
    }
    assembly.collected = 0;
    assembly.state = Assembly::State::collecting;
  }
  // A piece that would pass the length that the message gives ends the collection; the rest is dropped, and
  // the message is answered once its last piece has come.
  if (assembly.collected + unit.size() > assembly.expected) {
    assembly.state = Assembly::State::dropping;
    return;
  }
  const ByteSpan whole(reinterpret_cast<std::byte*>(assembly.message.get()), assembly.expected);
  assembly.collected += copy_bytes(whole.subspan(assembly.collected), unit);
}

void Associations::finish_message(Session& session, Assembly& assembly) {
  Message message = std::move(assembly.message);
  // A message that ended too short is still collecting but has fewer bytes than expected, so it is
  // turned back just like one that ran over.
  const bool whole = assembly.state == Assembly::State::collecting && assembly.collected == assembly.expected;
  // The ending is carried over because a release under way may have stored it there for the
  // teardown.
  assembly = {.ending = assembly.ending};
  // Without storage there is no header to answer; the reason was logged when the unit was dropped.
  if (!message) return;
  DirectoryEntry& partner = *session.partner_block;
  if (whole) {
    mark_arrived(*message, partner);
    // On a refusal queue_to has left the message here, so it can still be turned back.
    if (const Result refusal = queue_to(*session.receiver, message)) turn_back(std::move(message), refusal);
    return;
  }
  mar_log(transport::msg::wrong_assembled_length, names_on(session), {network_name(partner)});
  // Only the header is known to be whole.
  message->MSGLEN = header_area_size;
  message->MSGDATAOFF = 0;
  message->conversion_state = 0;
  mark_arrived(*message, partner);
  turn_back(std::move(message), transport::msg::wrong_assembled_length);
}

void Associations::take_data_unit(Session& session, Assembly& assembly, ByteView unit) {
  if (assembly.state == Assembly::State::dropping) return;
  assembly.state = Assembly::State::collecting;
  // The built message's header and length word count against the longest too, so fewer data bytes come in
  // than may go out.
  if (header_area_size + sizeof(DataPartLength) + assembly.data.size() + unit.size() > largest_message) {
    mar_log(rc::too_long_for_transport, names_on(session));
    // What was collected so far is given up too; finish_data then finds the dropping state and
    // builds nothing.
    assembly.data = {};
    assembly.state = Assembly::State::dropping;
    return;
  }
  assembly.data.insert(assembly.data.end(), unit.begin(), unit.end());
}

// Builds a message around the collected bytes, which came without a header, and queues it for the
// receiver. Failures are only logged, as the partner sent no header that could be answered.
void Associations::finish_data(Session& session, Assembly& assembly) {
  const std::vector<std::byte> data = std::move(assembly.data);
  const bool whole = assembly.state == Assembly::State::collecting;
  assembly = {.ending = assembly.ending};
  if (!whole) return;
  MessageHeader* built = nullptr;
  if (const Result failure = QEL_BLDHDR3(session.partner_block, data.size(), &built)) {
    mar_log(rc::no_transport_memory, names_on(session), {Phrase::receive_buffer}, failure);
    return;
  }
  // From here the built header has an owner, which frees it on the ways out that do not queue it.
  Message message(built);
  copy_bytes(message->data(), data);
  if (session.flags.has(SessionBit::converted)) {
    const std::uint16_t representation = session.partner_block->live<NetworkNameRecord>()->representation;
    if (const Result failure = to_partner_form(message->data_part_length(), representation)) {
      mar_log(failure, names_on(session), {network_name(*session.partner_block)});
      return;
    }
  }
  // Marks the message as incoming: find_or_open gives rc::not_in_directory for one that still
  // carries this.
  routing_area(*message)->arrived_on = &block_;
  routing_area(*message)->receiving_side = network_name(*session.local_block);
  CountryRecord country;
  QEL_CTRY(&country);
  message->encode_representation = message->MSGCODEPAGE = country.pc_code_page;

  if (session.receiver->started() && queue_to(*session.receiver, message) == rc::ok) return;
  // The data are lost with the message here, and the end of the association is the sign of it that
  // the partner gets. The closing bit keeps that end from being logged as a failure of its own.
  mar_log(rc::not_running, {session.local_block->name, session.receiver->name});
  session.flags.set(SessionBit::closing);
  layer_.hang_up(session.id);
}

}  // namespace qel::transport
