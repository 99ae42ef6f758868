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

constexpr std::size_t longest_framed_record = 2'048;
constexpr std::size_t longest_single_record = 61'440;
// How long a refused connect waits for the partner's own link, which crossed it and which this node keeps.
constexpr std::chrono::seconds crossing_patience{5};

LogNames names_on(const Session& session) {
  return {session.local_block->name, session.local.view(), session.remote.view()};
}

Result queue_to(DirectoryEntry& receiver, Message& message) {
  const Result result = QEL_ADDMSG(message.get(), &receiver);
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
  if (framing == Framing::whole || !message.MSGFLAGS.has(MessageFlag::data_only)) return whole;
  if (message.MSGDATAOFF == 0) return {};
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
    const Guard lock(mutex_);
    for (Session* session : sessions_of(link_)) end(*session, rc::stopping);
  }
  reap();
}

void Connections::reap() {
  std::list<std::jthread> ended;
  {
    const Guard lock(mutex_);
    ended.swap(ended_);
  }
}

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
  if (!routing || routing->arrived_on) return tp_answer(std::move(message), rc::not_in_directory);
  const NodeName local_name = routing->sending_side, remote = routing->receiving_side;

  DirectoryEntry *local = nullptr, *partner = nullptr;
  Result result = tp_name_check(partner, block_, remote, Side::remote);
  if (result == rc::ok) result = tp_name_check(local, block_, local_name, Side::local);
  if (result != rc::ok) {
    tp_log(result, names_of(message.get()), {remote.str(), block_.name});
    return tp_answer(std::move(message), answer_for(result));
  }
  const DirectoryEntry& receiver = *partner->live<NetworkNameRecord>()->receiver_entry;
  const NodeName object = takes_data_only(receiver) ? remote : NodeName(resource_part(message->MSGDST));
  Session* session = find(local_name, remote, object);
  if (!session) result = open(lock, *local, *partner, object, session);
  if (result == rc::ok && session->usable() && !session->first_waiting)
    return transmit(lock, *session, std::move(message));
  if (result == rc::ok) result = tp_queue_put(message, *session, link_);
  if (result != rc::ok) tp_answer(std::move(message), result);
}

// Connects without the lock, since the called side confirms in its own time. When the partner's own link
// for the same connection has come meanwhile and been kept, the messages go over that one.
Result Connections::open(Guard& lock, DirectoryEntry& local, DirectoryEntry& partner, const NodeName& object,
                         Session*& session) {
  if (const Result failure = tp_session_new(session, local, partner)) {
    return tp_log(failure, {block_.name, local.name, partner.name}, {std::string("(connection record)")});
  }
  session->flags.set(SessionBit::data_only, !takes_data_only(*session->receiver));
  const std::uint32_t serial = session->serial;
  connections_[serial] = {.object = object, .framing = framing_of(partner), .pending = true};
  const NodeName own = network_name(local), remote = network_name(partner);
  const NetworkNameRecord& record = *partner.live<NetworkNameRecord>();
  const std::string user(significant(record.access_user.view()));
  const std::string password(plain_password(record).view());
  lock.unlock();
  LinkId link = 0;
  const Error error = Dnet::connect(own.view(), object.view(), remote, user, password, link);
  lock.lock();

  session = session_by_serial(serial);
  if (!session) {
    if (error == Error::none) layer_.hang_up(link);
    return rc::stopping;
  }
  const auto other = [&] {
    Session* found = find(own, remote, object);
    return found != session_by_serial(serial) ? found : nullptr;
  };
  // The partner refuses a link that crossed its own when its name is the greater one; that link comes here.
  if (error == Error::refused && own.view() < object.view()) {
    accepted_.wait_for(lock, crossing_patience, [&] { return other() || !session_by_serial(serial); });
    session = session_by_serial(serial);
    if (!session) return rc::stopping;
  }
  connections_[serial].pending = false;
  Session* kept = other();
  if (error == Error::none && !kept) {
    session->id = link;
    start_receiver(*session);
    establish(*session);
    return rc::ok;
  }
  if (error == Error::none) layer_.hang_up(link);
  while (kept) {
    Message waiting = tp_queue_take(*session, link_);
    if (!waiting) break;
    if (tp_queue_put(waiting, *kept, link_) != rc::ok)
      tp_answer(std::move(waiting), rc::network_command_failed);
  }
  end(*session, rc::network_command_failed);
  session = kept;
  if (kept && kept->usable() && kept->first_waiting) {
    flush_wanted_ = true;
    wake_readers(block_);
  }
  return kept ? rc::ok : rc::network_command_failed;
}

// Gives the lock up, after which the connection may be gone.
void Connections::transmit(Guard& lock, Session& session, Message message) {
  tp_session_touch(session);
  if (services::is_log(message->MSGTYPE)) log_record_sent();
  const LinkId link = static_cast<LinkId>(session.id);
  const Framing framing = connections_[session.serial].framing;
  lock.unlock();

  const bool data_only = message->MSGFLAGS.has(MessageFlag::data_only);
  const ByteView bytes = framed_extent(*message, framing);
  Result result = rc::network_command_failed;
  if (static_cast<std::uint16_t>(framing) >= framing_modes) {
    result = rc::bad_argument;
  } else if (framing == Framing::record && bytes.size() > longest_single_record) {
    result = tp_log(rc::too_long_for_transport, names_of(message.get()));
  } else if (layer_.send(link, bytes) == Outcome::ok &&
             (framing != Framing::records || layer_.send(link, {}) == Outcome::ok)) {
    result = rc::ok;
  }
  // A message carried whole is answered by its receiver.
  if (result == rc::ok && !data_only) return;
  tp_answer(std::move(message), result);
}

void Connections::start_receiver(Session& session) {
  const std::uint32_t serial = session.serial;
  const auto link = static_cast<LinkId>(session.id);
  if (tp_thread_start(
          connections_[serial].receiver, [this, serial, link] { receive_all(serial, link); },
          names_on(session)) != rc::ok) {
    end(session, rc::transport_thread_not_started);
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
      const Session copy = *session;
      const Framing framing = connections_[serial].framing;
      lock.unlock();
      message = copy.flags.has(SessionBit::data_only) ? receive_data(copy, framing, link, ended)
                                                      : receive_whole(copy, link, ended);
    }
    if (!message) continue;
    if (!receiver->started()) {
      tp_log(rc::not_running, {block_.name, receiver->name});
      continue;
    }
    if (const Result refusal = queue_to(*receiver, message)) turn_back(std::move(message), refusal);
  }
  const Guard lock(mutex_);
  if (Session* session = session_by_serial(serial)) end(*session, rc::network_command_failed);
}

Message Connections::receive_whole(const Session& session, LinkId link, bool& ended) {
  std::byte head[header_area_size];
  std::size_t count = 0;
  ended = true;
  if (Dnet::receive(link, head, count) != Error::none || count != sizeof head) return nullptr;
  const std::size_t length = record_in<MessageHeader>(ByteView(head))->MSGLEN;
  if (length < header_area_size || length > longest_travelling_message) {
    tp_log(rc::invalid_message, names_on(session), {network_name(*session.partner_block)});
    return nullptr;
  }
  Message message = allocate<MessageHeader>(length);
  if (!message) return nullptr;
  const ByteSpan whole(reinterpret_cast<std::byte*>(message.get()), length);
  copy_bytes(whole, ByteView(head));
  const ByteSpan rest = whole.subspan(sizeof head);
  if (!rest.empty() && (Dnet::receive(link, rest, count) != Error::none || count != rest.size()))
    return nullptr;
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
    if (data.empty() || !Dnet::link_up(link)) return nullptr;
  }
  ended = false;
  MessageHeader* built = nullptr;
  if (const Result failure = QEL_BLDHDR3(session.partner_block, data.size(), &built)) {
    tp_log(rc::no_transport_memory, names_on(session), {std::string("(receive buffer)")}, failure);
    return nullptr;
  }
  Message message(built);
  copy_bytes(message->data(), data);
  message->MSGARCH = session.partner_block->live<NetworkNameRecord>()->representation;
  RoutingArea& routing = *routing_area(*message);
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
    if (!crossing || !(own.view() < object.view())) return refuse();
  }
  Session* session = nullptr;
  if (tp_session_new(session, name_block, *partner) != rc::ok) return refuse();
  session->flags.set(SessionBit::data_only, !takes_data_only(*session->receiver));
  connections_[session->serial] = {.object = object, .framing = framing_of(*partner)};
  session->id = caller.link;
  if (Dnet::confirm(caller.link) != Error::none) return end(*session, rc::network_command_failed);
  start_receiver(*session);
  if (connections_.contains(session->serial)) establish(*session);
  accepted_.notify_all();
}

void Connections::close_all_of(const DirectoryEntry& name_block) {
  {
    const Guard lock(mutex_);
    for (Session* session : sessions_of(link_)) {
      if (session->local_block == &name_block || session->partner_block == &name_block) {
        end(*session, rc::stopping);
      }
    }
  }
  reap();
}

void Connections::displace(Session& oldest) { end(oldest, rc::session_table_full); }

// Closes its link, which ends its receiver, and answers what waits on it.
void Connections::end(Session& session, Result code) {
  if (const auto found = connections_.find(session.serial); found != connections_.end()) {
    if (found->second.receiver.joinable()) ended_.push_back(std::move(found->second.receiver));
    connections_.erase(found);
  }
  tp_session_drop(session, code, code == rc::stopping ? Ending::stopped : Ending::broken);
}

}  // namespace qel::transport
