// The sessions of one adapter, and the protocol that opens and closes them; the table itself is the
// transports' own (transport/common/session_table.h).
//
// An ordinary session carries messages once the called side has sent its open answer; a data-only one as
// soon as it is connected. Every operation takes the adapter's session lock, and only the SEND of a message
// gives it up. Messages are sent by the outbound thread alone, which keeps them in order and keeps a slow
// partner from holding up the threads that receive.
#pragma once

#include "transport/common/session_table.h"
#include "transport/qelnbr00/lan.h"
#include "transport/qelnbr00/log.h"
#include "transport/qelnbr00/wire.h"

namespace qel::transport {

class Sessions final : public SessionTable {
 public:
  Sessions(Link& link, Lan& lan, NodeWatch& watch) : SessionTable(link, lan, watch), lan_(lan) {}

  // For the outbound thread. A message that cannot be sent is answered.
  void send(Message message);
  // Closes the sessions of a name block that is no longer started.
  void close_all_of(const DirectoryEntry& name_block);

  // For the threads of a local name. False when that name has been stopped.
  bool accept(DirectoryEntry& name_block, const Arrival& call);
  void receive(const DirectoryEntry& name_block, const Arrival& arrival, ByteView buffer);

 private:
  // sessions.cpp: the table and the control messages
  Result nb_name_state(DirectoryEntry*& block, const NodeName& name, Side side) const;
  Session* nb_session_by_number(SessionId number) const;
  // The NetBIOS helpers' names for the table's own routines.
  Result nb_session_new(Session*& session, DirectoryEntry& local, DirectoryEntry& partner) {
    return tp_session_new(session, local, partner);
  }
  void nb_session_drop(Session& session, Result code, Ending ending) {
    tp_session_drop(session, code, ending);
  }
  void displace(Session& oldest) override { close(oldest, Ending::displaced); }
  void close(Session& session, Ending ending);
  LinkCode nb_control_send(SessionId number, ControlFunction function,
                           ControlFlag flag = ControlFlag::accepted,
                           ControlReason reason = ControlReason::none) const;
  void obey(Session& session, const ControlMessage& control);
  void refused(Session& session, ControlReason reason);
  void log_session_failure(Result code, const LogNames& names, const NodeName& local,
                           const NodeName& remote) const;

  // outbound.cpp
  Result find_or_call(const MessageHeader& message, Session*& session);
  Result call(const MessageHeader& message, DirectoryEntry& local, DirectoryEntry& partner,
              Session*& session);
  void call_completed(std::uint32_t serial, LinkCode code, SessionId number);
  void transmit(Guard& lock, Session& session, Message message) override;

  // inbound.cpp
  void accept_second_call(Session& session, SessionId number);
  void adopt(Session& session, SessionId number);
  void refuse_call(SessionId number, const DirectoryEntry& receiver, ControlReason reason) const;
  void rebuild_message(Session& session, ByteView fragment, bool more);
  void rebuild_data(Session& session, ByteView fragment, bool more);
  bool receive_rest(Session& session, ByteSpan target, std::size_t& received);

  Lan& lan_;
};

inline void nb_session_touch(Session& session) { tp_session_touch(session); }

}  // namespace qel::transport
