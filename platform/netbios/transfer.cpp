// SEND, RECEIVE and RECEIVE ANY.
#include "platform/netbios/lan_adapter.h"

namespace qel::netbios {
namespace {

ByteSpan buffer_of(const NCB& ncb) {
  return {static_cast<std::byte*>(ncb.NCB_BUFFER.get()), ncb.NCB_LENGTH.get()};
}

}  // namespace

Code LanAdapter::send(Guard& lock, NCB& ncb) {
  const SessionPtr session = find_session(ncb.NCB_LSN);
  if (!session) return Code::bad_session;
  lock.unlock();
  const Code code = session->connection->send(PacketType::message, buffer_of(ncb), session->send_timeout);
  if (code == Code::timed_out) {
    lock.lock();
    remove_session(*session);
  }
  return code;
}

Code LanAdapter::receive(Guard& lock, NCB& ncb) {
  const SessionPtr session = find_session(ncb.NCB_LSN);
  if (!session) return Code::bad_session;
  if (session->in_receive) return Code::busy;
  session->in_receive = true;
  const Deadline deadline(session->receive_timeout);
  while (!session->removed && !session->has_news() && !deadline.passed()) {
    std::vector<pollfd> socket{{session->connection->descriptor(), POLLIN}};
    receivers_.wait(lock, socket, deadline);
    session->connection->read(longest_message);
  }
  session->in_receive = false;
  receivers_.notify_all();
  if (session->removed) return Code::session_closed;
  return session->has_news() ? hand_out(*session, ncb) : Code::timed_out;
}

// Each round reads from every session what one read brings, so none can keep the others waiting for long.
Code LanAdapter::receive_any(Guard& lock, NCB& ncb) {
  const auto numbered = names_.find(ncb.NCB_NUM);
  if (numbered == names_.end()) return Code::bad_name_number;
  const NamePtr name = numbered->second;
  if (!name->ends_in_hand.empty()) {
    name->ends_in_hand.clear();
    callers_.notify_all();
  }
  Watched& round = watched_by_this_thread();
  // The lists keep their room, but no session beyond its round.
  struct RoundEnd {
    Watched& round;
    ~RoundEnd() {
      round.sessions.clear();
      round.sockets.clear();
    }
  };
  while (!name->deleted) {
    const RoundEnd round_end{round};
    for (const auto& [number, session] : sessions_) {
      if (session->name != name || !session->is_for_receive_any()) continue;
      round.sessions.push_back(session);
      if (session->has_news()) return hand_out_any(*name, *round.sessions.back(), ncb);
      round.sockets.push_back({session->connection->descriptor(), POLLIN});
    }
    receivers_.wait(lock, round.sockets, forever);
    for (std::size_t i = 0; i < round.sessions.size(); ++i) {
      if (round.sockets[i].revents != 0 && round.sessions[i]->is_for_receive_any())
        round.sessions[i]->connection->read(longest_message);
    }
  }
  return Code::name_deleted;
}

// Kept out of line: inlined, the thread's data would be looked up again at every use of the lists.
[[gnu::noinline]] LanAdapter::Watched& LanAdapter::watched_by_this_thread() {
  thread_local Watched watched;
  return watched;
}

// The partner of a session that has ended is not heard again before the next RECEIVE ANY of the name.
Code LanAdapter::hand_out_any(LocalName& name, Session& session, NCB& ncb) {
  const Code code = hand_out(session, ncb);
  if (session.removed) name.ends_in_hand.push_back(session.partner);
  return code;
}

Code LanAdapter::hand_out(Session& session, NCB& ncb) {
  Connection& connection = *session.connection;
  ncb.NCB_LSN = session.number;
  if (!connection.has_packet() || connection.packet_type() != PacketType::message) {
    const bool orderly = connection.end() == Code::session_closed;
    orderly ? connection.hang_up() : connection.abort();
    remove_session(session);
    ncb.NCB_LENGTH = 0;
    return orderly ? Code::session_closed : Code::session_broken;
  }
  const ByteView rest = connection.packet().subspan(session.handed_out);
  ncb.NCB_LENGTH = static_cast<std::uint16_t>(copy_bytes(buffer_of(ncb), rest));
  session.has_rest = ncb.NCB_LENGTH < rest.size();
  session.handed_out = session.has_rest ? session.handed_out + ncb.NCB_LENGTH : 0;
  if (!session.has_rest) connection.drop_packet();
  return session.has_rest ? Code::incomplete : Code::ok;
}

}  // namespace qel::netbios
