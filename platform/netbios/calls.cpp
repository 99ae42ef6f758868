// CALL and LISTEN.
#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/netbios/lan_adapter.h"

namespace qel::netbios {
namespace {

// In milliseconds, and one limit for both connecting and waiting for the partner's answer.
constexpr Timeout call_timeout = 20'000;

// Begins to connect from the caller's own host address, which the partner will check. Null on a failure.
std::shared_ptr<Connection> begin_connection(const Address& own, std::string_view partner) {
  const std::vector<Address> addresses = addresses_of(partner);
  if (addresses.empty()) return nullptr;
  // A socket can be bound only to an address of its own family, so a target of the same family is
  // preferred. Without one, the first address is tried and the system picks the source.
  const auto alike = std::ranges::find(addresses, own.family(), &Address::family);
  const Address& target = alike != addresses.end() ? *alike : addresses.front();

  platform::FileDescriptor socket(::socket(target.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  // Dropping the port lets the system choose a free one; the port of this address is the one the
  // name listens at.
  const Address source = own.without_port();
  if (!socket || (alike != addresses.end() && bind(socket.get(), source.get(), source.length) != 0))
    return nullptr;
  // EINPROGRESS is the normal result for a socket that does not block. request_session waits for
  // the outcome.
  if (connect(socket.get(), target.get(), target.length) != 0 && errno != EINPROGRESS) return nullptr;
  return std::make_shared<Connection>(std::move(socket));
}

// Ports are left out of the comparison, because a caller connects from an arbitrary one. A calling
// name with no listed address is refused.
bool comes_from_its_host(const IncomingCall& call) {
  return std::ranges::any_of(addresses_of(call.calling.view()),
                             [&](const Address& listed) { return listed.same_host(call.origin); });
}

}  // namespace

Code LanAdapter::call(Guard&, NCB& ncb) {
  const NamePtr name = find_name(ncb.NCB_NAME);
  if (!name) return Code::name_not_found;
  if (!is_listed(ncb.NCB_CALLNAME.view())) return Code::no_answer;
  // Calls under way are counted as sessions, since each may soon need a place in the table.
  if (sessions_.size() + calls_ >= most_sessions_) return Code::session_table_full;
  ncb.NCB_RETCODE = Code::pending;
  try {
    // The thread refers to the caller's block, which must therefore stay in place until the call
    // has completed; the name is kept alive by the copied pointer.
    std::thread([this, &ncb, name] { complete_call(ncb, name); }).detach();
  } catch (const std::system_error&) {
    return Code::no_resources;
  }
  // The lock is still held, so the new thread cannot reach its own decrement first. A thread that
  // failed to start is not counted.
  ++calls_;
  return Code::pending;
}

void LanAdapter::complete_call(NCB& ncb, const NamePtr& name) {
  // Looking up the partner and starting to connect happen before locking, so other commands can
  // proceed meanwhile.
  auto connection = begin_connection(name->port->address(), ncb.NCB_CALLNAME.view());
  Guard lock(mutex_);
  Code code = connection ? request_session(lock, *connection, ncb, *name) : Code::no_answer;
  const SessionPtr session =
      code == Code::ok ? add_session(ncb, name, connection, Hold::until_posted) : nullptr;
  // A LISTEN may have filled the table since call() checked it.
  if (code == Code::ok && !session) code = Code::session_table_full;
  // Gives up this thread's share, so that after a failure the connection is gone before the caller
  // hears of it.
  connection.reset();

  // Read before the return code is written, because from then on the block's owner may reuse it.
  const auto post = ncb.NCB_POST.get();
  ncb.NCB_RETCODE = code;
  // The post routine runs without the lock, so it can issue commands on this adapter itself.
  lock.unlock();
  if (post) post(&ncb);
  lock.lock();
  // The session is held back until the post routine has returned; the receivers are then woken to
  // look again.
  if (session) session->hold = Hold::none;
  receivers_.notify_all();
  // Comes after the post routine, so RESET, which waits for this count to reach zero, waits for
  // that routine too.
  --calls_;
  call_ended_.notify_all();
}

// Works in two phases on one loop: first it waits until the socket can be written, which means
// that connecting has ended, and sends the request; then it waits for the answer. A failed connect
// shows up as a failed send.
Code LanAdapter::request_session(Guard& lock, Connection& connection, const NCB& ncb, const LocalName& name) {
  const Deadline deadline(call_timeout);
  const SessionRequest request{EncodedName(ncb.NCB_CALLNAME), EncodedName(ncb.NCB_NAME)};
  bool requested = false;
  while (!name.deleted && !connection.has_packet()) {
    if (deadline.passed() || connection.end() != Code::ok) return Code::no_answer;
    std::vector<pollfd> socket{{connection.descriptor(), static_cast<short>(requested ? POLLIN : POLLOUT)}};
    callers_.wait(lock, socket, deadline);
    // The wait can also end by a notification or the deadline, so the conditions of the loop are
    // tested again.
    if (socket.front().revents == 0) continue;
    if (std::exchange(requested, true)) {
      connection.read(sizeof(SessionRequest));
    } else if (connection.send(PacketType::session_request, bytes_of(request)) != Code::ok) {
      return Code::no_answer;
    }
  }
  // Must come before the packet is looked at, since the loop may have ended without one.
  if (name.deleted) return Code::name_deleted;
  const bool accepted = connection.packet_type() == PacketType::positive_response;
  // Takes the answer away, so that the session's first message is next in front.
  connection.drop_packet();
  return accepted ? Code::ok : Code::call_rejected;
}

// A partner that hangs up and calls again is to be heard in that order: not before the user of RECEIVE ANY
// has come back from the end, so that it has forgotten the session.
bool LanAdapter::is_due(const IncomingCall& call, const LocalName& name, const Name& wanted_caller) const {
  if (call.called != name.text || (wanted_caller != any_caller && wanted_caller != call.calling))
    return false;
  // An end from this caller is still being handled by a RECEIVE ANY.
  if (std::ranges::find(name.ends_in_hand, call.calling) != name.ends_in_hand.end()) return false;
  return std::ranges::none_of(sessions_, [&](const auto& item) {
    const Session& session = *item.second;
    return session.name.get() == &name && session.partner == call.calling && session.connection->is_ending();
  });
}

Code LanAdapter::listen(Guard& lock, NCB& ncb) {
  const NamePtr name = find_name(ncb.NCB_NAME);
  if (!name) return Code::name_not_found;
  // A new LISTEN for the name releases the sessions that its earlier ones had held back.
  for (const auto& [number, session] : sessions_) {
    if (session->name == name && session->hold == Hold::until_next_listen) session->hold = Hold::none;
  }
  receivers_.notify_all();

  Port& port = *name->port;
  while (!name->deleted) {
    // Names can share a port, so what this thread has read may be the call that another LISTEN is
    // waiting for.
    if (port.advance()) callers_.notify_all();
    // Only calls to names unknown here are turned away; one for another local name stays for that
    // name's own LISTEN.
    while (const auto stray =
               port.take([this](const IncomingCall& call) { return !find_name(call.called); })) {
      stray->reject(Rejection::called_name_not_present);
    }
    const auto call =
        port.take([&](const IncomingCall& call) { return is_due(call, *name, ncb.NCB_CALLNAME); });
    if (!call) {
      std::vector<pollfd> sockets = port.sockets();
      callers_.wait(lock, sockets, forever);
      continue;
    }

    // The address lookup runs unlocked. The call has already been taken from the port, but the
    // name may be deleted meanwhile, hence the second test below.
    lock.unlock();
    const bool genuine = comes_from_its_host(*call);
    lock.lock();
    if (!genuine || name->deleted) {
      call->reject(genuine ? Rejection::called_name_not_present : Rejection::caller_not_accepted);
      continue;
    }
    // Set no earlier, because until a caller is accepted this field holds the wanted name that
    // is_due compares. It must precede add_session, which copies the partner's name from it.
    ncb.NCB_CALLNAME = call->calling;
    if (!add_session(ncb, name, call->connection, Hold::until_next_listen)) {
      call->reject(Rejection::no_resources);
      return Code::session_table_full;
    }
    // Sent last, so that a caller is accepted only once its session is in the table.
    call->connection->send(PacketType::positive_response, {});
    return Code::ok;
  }
  return Code::name_deleted;
}

}  // namespace qel::netbios
