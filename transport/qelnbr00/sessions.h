// The sessions of one adapter, and the protocol that opens and closes them.
//
// An ordinary session carries messages once the called side has sent its open answer; a data-only one as
// soon as it is connected. Every operation takes the adapter's session lock, and only the SEND of a message
// gives it up. Messages are sent by the outbound thread alone, which keeps them in order and keeps a slow
// partner from holding up the threads that receive.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "transport/common/blocks.h"
#include "transport/common/link_layer.h"
#include "transport/common/lists.h"
#include "transport/common/node_watch.h"
#include "transport/qelnbr00/log.h"
#include "transport/qelnbr00/wire.h"

namespace qel::transport {

class Sessions {
 public:
  Sessions(Link& link, LinkLayer& lan, NodeWatch& watch)
      : link_(link), adapter_(*link.entry), lan_(lan), watch_(watch) {}

  // For the outbound thread. A message that cannot be sent is answered.
  void send(Message message);
  // True when a session with waiting messages has been established; the adapter's readers are woken then.
  bool has_messages_to_send() const { return flush_wanted_; }
  void send_waiting();
  // Closes the sessions of a name block that is no longer started.
  void close_all_of(const DirectoryEntry& name_block);

  // For the threads of a local name. False when that name has been stopped.
  bool accept(DirectoryEntry& name_block, const Arrival& call);
  void receive(const DirectoryEntry& name_block, const Arrival& arrival, ByteView buffer);

 private:
  using Guard = std::unique_lock<std::mutex>;

  // sessions.cpp: the table and the control messages
  Result nb_name_state(DirectoryEntry*& block, const NodeName& name, Side side) const;
  Session* session_where(const std::function<bool(const Session&)>& fits) const;
  Session* nb_session_by_number(SessionNumber number) const;
  Session* session_by_serial(std::uint32_t serial) const;
  // Displaces the least recently used session if the table is full.
  Result nb_session_new(Session*& session, DirectoryEntry& local, DirectoryEntry& partner);
  void establish(Session& session);
  void close(Session& session, Ending ending);
  // Answers its waiting messages with `code`, hangs up and frees it.
  void nb_session_drop(Session& session, Result code, Ending ending);
  LinkCode nb_control_send(SessionNumber number, ControlFunction function,
                           ControlFlag flag = ControlFlag::accepted,
                           ControlReason reason = ControlReason::none) const;
  void obey(Session& session, const ControlMessage& control);
  void refused(Session& session, ControlReason reason);
  void log_session_failure(Result code, const LogNames& names, const NodeName& local,
                           const NodeName& remote) const;
  bool is_worth_logging(const MessageHeader* unsent);

  // outbound.cpp
  Result find_or_call(const MessageHeader& message, Session*& session);
  Result call(const MessageHeader& message, DirectoryEntry& local, DirectoryEntry& partner,
              Session*& session);
  void call_completed(std::uint32_t serial, LinkCode code, SessionNumber number);
  void transmit(Guard& lock, Session& session, Message message);
  LogNames names_of(const MessageHeader* message) const;

  // inbound.cpp
  void accept_second_call(Session& session, SessionNumber number);
  void adopt(Session& session, SessionNumber number);
  void refuse_call(SessionNumber number, const DirectoryEntry& receiver, ControlReason reason) const;
  void rebuild_message(Session& session, ByteView fragment, bool more);
  void rebuild_data(Session& session, ByteView fragment, bool more);
  bool receive_rest(Session& session, ByteSpan target, std::size_t& received);

  Link& link_;
  DirectoryEntry& adapter_;
  LinkLayer& lan_;
  NodeWatch& watch_;
  std::mutex mutex_;
  std::atomic<bool> flush_wanted_ = false;
  std::uint32_t last_serial_ = 0;
  bool log_record_lost_ = false;
};

void nb_session_touch(Session& session);
// Whether what arrives for this receiver is plain data.
bool takes_data_only(const DirectoryEntry& receiver);

inline const MessageHeader* first_waiting(const Session& session) {
  return session.first_waiting ? session.first_waiting->message.get() : nullptr;
}

}  // namespace qel::transport
