// Opening, carrying and ending connections.
#include "transport/qeldnr00/connections.h"

#include <algorithm>
#include <chrono>

#include <bit>

#include "qel/nls.h"
#include "qel/security.h"
#include "runtime/services/delivery.h"
#include "transport/common/frame.h"
#include "transport/common/intake.h"

namespace qel::transport {
namespace {

// The largest single record that receive_data takes when a message comes as a sequence of records.
constexpr std::size_t longest_framed_record = 2'048;
// Bounds both directions of the one-record framing: write() refuses a longer message, and
// receive_data reads into a buffer of this size.
constexpr std::size_t longest_single_record = 61'440;
// How long a refused connect waits for the partner's own link, which crossed it and which this node keeps.
constexpr std::chrono::seconds crossing_patience{5};

LogNames names_on(const Session& session) {
  return {session.local_block->name, session.local.view(), session.remote.view()};
}

Result queue_to(DirectoryEntry& receiver, Message& message) {
  const Result result = QEL_ADDMSG(message.get(), &receiver);
  // The queue owns the message once it has accepted it. After a refusal it stays with the caller,
  // who can still turn it back.
  if (result == rc::ok) (void)message.release();
  return result;
}

// What a look-up failure is answered with: the name is not there, or not started.
Result answer_for(Result lookup) {
  return lookup == rc::local_name_undefined || lookup == rc::remote_name_undefined ? rc::not_in_directory
                                                                                   : rc::network_name_stopped;
}

// The bytes of a message that go on the link.
ByteView framed_extent(const MessageHeader& message, Framing framing) {
  const ByteView whole(reinterpret_cast<const std::byte*>(&message), message.MSGLEN.get());
  // The header travels along unless the framing and the message both call for data alone.
  if (framing == Framing::whole || !message.MSGFLAGS.has(MessageFlag::data_only)) return whole;
  if (message.MSGDATAOFF == 0) return {};
  // A length field stands before the data and is skipped. The start is held to the message's end:
  // with MSGLEN and MSGDATAOFF both 300 the result is an empty view and not one out of bounds.
  return whole.subspan(std::min<std::size_t>(whole.size(), message.MSGDATAOFF + sizeof(DataPartLength)));
}

// The definition keeps it scrambled.
Text<10> plain_password(const NetworkNameRecord& partner) {
  return std::bit_cast<Scrambled<10>>(partner.password).plain();
}

}  // namespace

Framing framing_of(const DirectoryEntry& partner) {
  return static_cast<Framing>(partner.live<NetworkNameRecord>()->names_exchanged.get());
}

Connections::~Connections() {
  {
    // Ending the sessions closes their queues and links, which lets the threads run out. Reaping
    // has to wait until the lock is released, because those threads take mutex_ on their way out.
    const Guard lock(mutex_);
    for (Session* session : sessions_of(link_)) end(*session, rc::stopping);
  }
  reap(true);
}

void Connections::reap(bool all) {
  // The list outlives the locked scope, so the workers are destroyed with mutex_ free. Without
  // all, only workers whose body has returned are taken, so send() and accept() are not held up by
  // a thread in the middle of its work.
  std::list<Worker> finished;
  {
    const Guard lock(mutex_);
    for (auto worker = ended_.begin(); worker != ended_.end();) {
      // Taken before the splice, after which worker is a member of the other list.
      const auto next = std::next(worker);
      if (all || *worker->finished) finished.splice(finished.end(), ended_, worker);
      worker = next;
    }
  }
}

Result Connections::start(Worker& worker, const Session& session, std::function<void()> body) {
  return tp_thread_start(
      worker.thread,
      [body = std::move(body), finished = worker.finished] {
        body();
        *finished = true;
      },
      names_on(session));
}

// The object is part of the key, so two nodes can have several sessions at once. A closing session
// is passed over, so that a new message does not join it.
Session* Connections::find(const NodeName& local, const NodeName& remote, const NodeName& object) const {
  return session_where([&](const Session& session) {
    const auto connection = connections_.find(session.serial);
    return !session.flags.has(SessionBit::closing) && session.local == local && session.remote == remote &&
           connection != connections_.end() && connection->second.object == object;
  });
}

void Connections::send(Message message) {
  reap();
  Guard lock(mutex_);
  const RoutingArea* routing = routing_area(*message);
  // A message that came in over a link is not sent out again; it is answered as if its destination
  // were unknown.
  if (!routing || routing->arrived_on) return tp_answer(std::move(message), rc::not_in_directory);
  const NodeName local_name = routing->sending_side, remote = routing->receiving_side;

  DirectoryEntry *local = nullptr, *partner = nullptr;
  // The local name is looked up after the remote one has passed, so a message with both names
  // wrong is answered for the remote one.
  Result result = tp_name_check(partner, block_, remote, Side::remote);
  if (result == rc::ok) result = tp_name_check(local, block_, local_name, Side::local);
  if (result != rc::ok) {
    tp_log(result, names_of(message.get()), {remote.str(), block_.name});
    return tp_answer(std::move(message), answer_for(result));
  }
  const DirectoryEntry& receiver = *partner->live<NetworkNameRecord>()->receiver_entry;
  const NodeName object = takes_data_only(receiver) ? remote : NodeName(resource_part(message->MSGDST));
  Session* session = find(local_name, remote, object);
  // open() returns before the link is up. The message then waits on the new connection's queue
  // until the connect has an outcome.
  if (!session) result = open(*local, *partner, object, session);
  if (result != rc::ok) return tp_answer(std::move(message), result);
  transmit(lock, *session, std::move(message));
}

// The unnamed Guard makes the caller show that it holds the lock. A closed queue refuses the
// message, which is then answered here so that its sender is not left waiting.
void Connections::transmit(Guard&, Session& session, Message message) {
  const auto connection = connections_.find(session.serial);
  if (connection == connections_.end() || !connection->second.queue->put(message))
    tp_answer(std::move(message), rc::network_command_failed);
}

// A connection whose sender connects it; the first message is put on its queue by the caller.
Result Connections::open(DirectoryEntry& local, DirectoryEntry& partner, const NodeName& object,
                         Session*& session) {
  if (const Result failure = tp_session_new(session, local, partner)) {
    return tp_log(failure, {block_.name, local.name, partner.name}, {std::string("(connection record)")});
  }
  session->flags.set(SessionBit::data_only, !takes_data_only(*session->receiver));
  const std::uint32_t serial = session->serial;
  Connection& connection = connections_[serial];
  // pending marks a link that is still being connected. accept() reads it to tell two links that
  // cross from a plain second connection.
  connection = {.object = object, .framing = framing_of(partner), .pending = true};
  // The thread is given the serial and not the session, which may be dropped while the connect is
  // under way.
  if (const Result failure =
          start(connection.sender, *session, [this, serial] { connect_and_send(serial); })) {
    end(*session, failure);
    return failure;
  }
  return rc::ok;
}

// Connects without the lock, since the called side confirms in its own time.
void Connections::connect_and_send(std::uint32_t serial) {
  // Whatever the connect and the sending need is copied while the lock is held. After the unlock
  // the session and its entry may go at any moment, and the shared pointer keeps the queue alive
  // beyond them.
  Guard lock(mutex_);
  const Session* session = session_by_serial(serial);
  if (!session) return;
  const NodeName own = network_name(*session->local_block), remote = network_name(*session->partner_block);
  const Connection& connection = connections_[serial];
  const NodeName object = connection.object;
  const Framing framing = connection.framing;
  const std::shared_ptr<SendQueue> queue = connection.queue;
  const NetworkNameRecord& record = *session->partner_block->live<NetworkNameRecord>();
  const std::string user(significant(record.access_user.view()));
  const std::string password(plain_password(record).view());
  lock.unlock();
  LinkId link = 0;
  const Error error = Dnet::connect(own.view(), object.view(), remote, user, password, link);
  lock.lock();
  if (!take_up(lock, serial, error, link)) return;
  lock.unlock();
  send_all(serial, queue, link, framing);
}

// When the partner's own link for the same connection has come meanwhile and been kept, the messages go
// over that one.
bool Connections::take_up(Guard& lock, std::uint32_t serial, Error error, LinkId link) {
  Session* session = session_by_serial(serial);
  // The session may have ended during the connect. A link that came up for it then has no owner
  // and is hung up.
  if (!session) {
    if (error == Error::none) layer_.hang_up(link);
    return false;
  }
  const NodeName own = session->local, remote = session->remote, object = connections_[serial].object;
  const auto other = [&] {
    Session* found = find(own, remote, object);
    return found != session_by_serial(serial) ? found : nullptr;
  };
  // The partner refuses a link that crossed its own when its name is the greater one; that link comes here.
  if (error == Error::refused && own.view() < object.view()) {
    accepted_.wait_for(lock, crossing_patience, [&] { return other() || !session_by_serial(serial); });
    // The wait gives up the lock, so the pointer from before it may be stale.
    session = session_by_serial(serial);
    if (!session) return false;
  }
  // From here a further call for this connection no longer counts as crossing, and accept()
  // refuses it.
  connections_[serial].pending = false;
  Session* kept = other();
  if (error == Error::none && !kept) {
    session->id = link;
    start_receiver(*session);
    // start_receiver ends the session when its thread cannot start, so the session is looked up
    // again before it is used.
    if (!session_by_serial(serial)) return false;
    establish(*session);
    return true;
  }
  if (error == Error::none) layer_.hang_up(link);
  // The messages are taken out before end(), which would answer whatever it still found on the
  // queue with a failure. They move to the kept session, or are answered here when there is none.
  std::vector<Message> waiting = connections_[serial].queue->close();
  end(*session, rc::network_command_failed);
  for (Message& message : waiting) {
    if (kept) {
      transmit(lock, *kept, std::move(message));
    } else {
      tp_answer(std::move(message), rc::network_command_failed);
    }
  }
  return false;
}

void Connections::send_all(std::uint32_t serial, const std::shared_ptr<SendQueue>& queue, LinkId link,
                           Framing framing) {
  // An empty optional means that the queue is closed, and the thread ends. A null message is the
  // notice from receive_all that the link is down; it stands behind the messages queued earlier,
  // so those are tried first.
  while (std::optional<Message> next = queue->take()) {
    if (!*next) {
      // The receiver has found the link down.
      const Guard lock(mutex_);
      if (Session* session = session_by_serial(serial)) end(*session, rc::network_command_failed);
      return;
    }
    {
      const Guard lock(mutex_);
      if (Session* session = session_by_serial(serial)) tp_session_touch(*session);
      if (services::is_log((*next)->MSGTYPE)) log_record_sent();
    }
    // Written without the lock, since a slow link would otherwise hold up the other connections.
    // The session may be gone by now, which is why link and framing are passed as values.
    write(link, framing, std::move(*next));
  }
}

void Connections::write(LinkId link, Framing framing, Message message) {
  const bool data_only = message->MSGFLAGS.has(MessageFlag::data_only);
  // The view points into the message, which therefore has to stay alive until the link has taken
  // the bytes.
  const ByteView bytes = framed_extent(*message, framing);
  Result result = rc::network_command_failed;
  // The framing is a number from the partner's definition cast to the enumeration, so a value
  // outside the known modes can turn up here.
  if (static_cast<std::uint16_t>(framing) >= framing_modes) {
    result = rc::bad_argument;
  } else if (framing == Framing::record && bytes.size() > longest_single_record) {
    result = tp_log(rc::too_long_for_transport, names_of(message.get()));
  } else if (layer_.send(link, bytes) == Outcome::ok &&
             (framing != Framing::records || layer_.send(link, {}) == Outcome::ok)) {
    // With Framing::records an empty record has followed the data by now; receive_data on the
    // other side reads up to it to find the end.
    result = rc::ok;
  }
  // A message carried whole is answered by its receiver.
  if (result == rc::ok && !data_only) return;
  // Reached on any failure and, for a data-only message, on success too: its sender has the answer
  // as soon as the link has taken the bytes.
  tp_answer(std::move(message), result);
}

void Connections::start_receiver(Session& session) {
  // This function may end the session, which leaves the reference invalid, so both callers look
  // the serial up again afterwards.
  const std::uint32_t serial = session.serial;
  const auto link = static_cast<LinkId>(session.id);
  if (const Result failure = start(connections_[serial].receiver, session,
                                   [this, serial, link] { receive_all(serial, link); })) {
    end(session, failure);
  }
}

void Connections::receive_all(std::uint32_t serial, LinkId link) {
  for (bool ended = false; !ended;) {
    Message message;
    DirectoryEntry* receiver = nullptr;
    {
      Guard lock(mutex_);
      Session* session = session_by_serial(serial);
      if (!session) return;
      receiver = session->receiver;
      // The receive works from a copy, so it can block without the lock while another thread drops
      // the session.
      const Session copy = *session;
      const Framing framing = connections_[serial].framing;
      lock.unlock();
      message = copy.flags.has(SessionBit::data_only) ? receive_data(copy, framing, link, ended)
                                                      : receive_whole(copy, link, ended);
    }
    // A missing message does not by itself mean the end. ended says that, and it stays false when
    // the data came in but no message could be built for them.
    if (!message) continue;
    // What came for a receiver that is not running is logged and dropped, and the link stays up
    // for the next message.
    if (!receiver->started()) {
      tp_log(rc::not_running, {block_.name, receiver->name});
      continue;
    }
    if (const Result refusal = queue_to(*receiver, message)) turn_back(std::move(message), refusal);
  }
  // The sender ends the connection once it has taken what waits ahead of the notice.
  const Guard lock(mutex_);
  if (const auto connection = connections_.find(serial); connection != connections_.end())
    connection->second.queue->put_link_down();
}

Message Connections::receive_whole(const Session& session, LinkId link, bool& ended) {
  std::byte head[header_area_size];
  std::size_t count = 0;
  // Set ahead of the checks, so each early return ends the connection. After a wrong length there
  // is no telling where the next message begins.
  ended = true;
  if (Dnet::receive(link, head, count) != Error::none || count != sizeof head) return nullptr;
  const std::size_t length = record_in<MessageHeader>(ByteView(head))->MSGLEN;
  // The length comes from the partner and sizes the allocation, so it is checked first. A value
  // below header_area_size could not even hold the head that has been read.
  if (length < header_area_size || length > longest_travelling_message) {
    tp_log(rc::invalid_message, names_on(session), {network_name(*session.partner_block)});
    return nullptr;
  }
  Message message = allocate<MessageHeader>(length);
  if (!message) return nullptr;
  const ByteSpan whole(reinterpret_cast<std::byte*>(message.get()), length);
  copy_bytes(whole, ByteView(head));
  const ByteSpan rest = whole.subspan(sizeof head);
  // A message that is all header has no second part, and a receive for one would take the head of
  // the next message.
  if (!rest.empty() && (Dnet::receive(link, rest, count) != Error::none || count != rest.size()))
    return nullptr;
  // Until this check, MSGLEN is the one field of the message that has been relied on.
  if (!is_sound_message(whole)) {
    tp_log(rc::invalid_message, names_on(session), {network_name(*session.partner_block)});
    return nullptr;
  }
  ended = false;
  mark_arrived(*message, *session.partner_block);
  return message;
}

// Records up to an empty one (framing 0 and 1), or a single record (framing 2): the data of a new message.
Message Connections::receive_data(const Session& session, Framing framing, LinkId link, bool& ended) {
  std::vector<std::byte> data;
  std::size_t count = 0;
  ended = true;
  if (framing == Framing::record) {
    data.resize(longest_single_record);
    // While the link is up an empty record is a message without data; once it is down, a count of
    // 0 means that nothing more comes.
    if (Dnet::receive(link, data, count) != Error::none || (count == 0 && !Dnet::link_up(link)))
      return nullptr;
    data.resize(count);
  } else {
    std::byte record[longest_framed_record];
    for (;;) {
      if (Dnet::receive(link, record, count) != Error::none) return nullptr;
      if (count == 0) break;
      // A sequence longer than any message is broken.
      if (data.size() + count > longest_travelling_message) return nullptr;
      data.insert(data.end(), record, record + count);
    }
    // An end mark with nothing before it makes no message and ends the connection.
    if (data.empty() || !Dnet::link_up(link)) return nullptr;
  }
  // The data have been read to their end, so a failure to build the message loses this one and
  // leaves the connection usable for the next.
  ended = false;
  MessageHeader* built = nullptr;
  if (const Result failure = QEL_BLDHDR3(session.partner_block, data.size(), &built)) {
    tp_log(rc::no_transport_memory, names_on(session), {std::string("(receive buffer)")}, failure);
    return nullptr;
  }
  Message message(built);
  copy_bytes(message->data(), data);
  // The data came without a header, so their representation is taken from the partner's
  // definition.
  message->MSGARCH = session.partner_block->live<NetworkNameRecord>()->representation;
  RoutingArea& routing = *routing_area(*message);
  // This mark makes send() turn the message away should it be handed back for sending. The sides
  // are those of the message: the remote node sent it and the local one receives it.
  routing.arrived_on = &block_;
  routing.sending_side = session.remote;
  routing.receiving_side = session.local;
  CountryRecord country;
  QEL_CTRY(&country);
  message->encode_representation = message->MSGCODEPAGE = country.pc_code_page;
  return message;
}

void Connections::accept(DirectoryEntry& name_block, const Caller& caller) {
  reap();
  Guard lock(mutex_);
  const NodeName own = network_name(name_block), object = caller.object;
  DirectoryEntry* partner = nullptr;
  // Used up to the point where a session exists. After that a failure goes through end(), so that
  // the session and its entry go as well.
  const auto refuse = [&caller] {
    Dnet::refuse(caller.link);
    Dnet::close_link(caller.link);
  };
  if (caller.node.view().empty() || tp_name_check(partner, block_, caller.node, Side::remote) != rc::ok)
    return refuse();
  // A partner that is given a user must send its access data.
  const NetworkNameRecord& record = *partner->live<NetworkNameRecord>();
  if (!significant(record.access_user.view()).empty()) {
    const auto [user, password] = Dnet::access_of(caller.link);
    if (user != significant(record.access_user.view()) || password != plain_password(record).view()) {
      tp_log(rc::network_command_failed, {block_.name, own.view(), caller.node.view()},
             {std::string("DECnet"), std::string("access")});
      return refuse();
    }
  }
  if (Session* known = find(own, caller.node, object)) {
    // Of two links that cross, the one that the node with the greater name opened is kept.
    const bool crossing = connections_[known->serial].pending;
    // With ALPHA as own name and BETA as object, the caller's link is taken although ALPHA's own
    // is still pending, while on BETA the same test refuses ALPHA's. Both nodes thus settle on the
    // link that BETA opened. When no connect is pending, the existing connection stays and the
    // caller is refused.
    if (!crossing || !(own.view() < object.view())) return refuse();
  }
  Session* session = nullptr;
  if (tp_session_new(session, name_block, *partner) != rc::ok) return refuse();
  session->flags.set(SessionBit::data_only, !takes_data_only(*session->receiver));
  const std::uint32_t serial = session->serial;
  Connection& connection = connections_[serial];
  connection = {.object = object, .framing = framing_of(*partner)};
  session->id = caller.link;
  // Confirmed after the checks and before the threads start, which send and receive on this link.
  if (Dnet::confirm(caller.link) != Error::none) return end(*session, rc::network_command_failed);
  const auto send = [this, serial, queue = connection.queue, link = caller.link,
                     framing = connection.framing] { send_all(serial, queue, link, framing); };
  if (const Result failure = start(connection.sender, *session, send)) return end(*session, failure);
  start_receiver(*session);
  // start_receiver may have ended the session, and then the reference must not be used again.
  if (!connections_.contains(serial)) return;
  establish(*session);
  // Wakes take_up, which may be waiting for this link to take the place of its own.
  accepted_.notify_all();
}

void Connections::close_all_of(const DirectoryEntry& name_block) {
  {
    const Guard lock(mutex_);
    for (Session* session : sessions_of(link_)) {
      // A name block can stand on either side of a session, so both are compared.
      if (session->local_block == &name_block || session->partner_block == &name_block) {
        end(*session, rc::stopping);
      }
    }
  }
  // Their threads read the name blocks, which are purged next.
  reap(true);
}

// Messages still queued on the displaced session are answered with session_table_full.
void Connections::displace(Session& oldest) { end(oldest, rc::session_table_full); }

// Answers what waits on its queue and closes its link, which ends its threads.
void Connections::end(Session& session, Result code) {
  if (const auto found = connections_.find(session.serial); found != connections_.end()) {
    // The queue is closed in the same step that empties it, so a message that comes later is
    // refused by put() and answered in transmit.
    for (Message& message : found->second.queue->close()) tp_answer(std::move(message), code);
    for (Worker* worker : {&found->second.sender, &found->second.receiver}) {
      // The workers are set aside and not waited for, because end() can run on one of them:
      // send_all calls it from the sender's own thread. reap() clears them later.
      if (worker->thread.joinable()) ended_.push_back(std::move(*worker));
    }
    connections_.erase(found);
  }
  tp_session_drop(session, code, code == rc::stopping ? Ending::stopped : Ending::broken);
  // take_up may be waiting on behalf of the session that has just gone, and it checks for that
  // when woken.
  accepted_.notify_all();
}

}  // namespace qel::transport
