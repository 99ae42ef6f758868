// The sessions of one link, as records of the shared lists: making one, with the least recently used one
// displaced when the table is full; marking it established; and its end, which answers what waits on it.
// The routines of a transport's session protocol derive from it, and take its lock; every routine here
// must be called with that lock held. Only the traffic with the inter-node router is data only, so every
// other session joins this node to its partner's, which the node watch follows.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "transport/common/blocks.h"
#include "transport/common/link_layer.h"
#include "transport/common/lists.h"
#include "transport/common/node_watch.h"

namespace qel::transport {

void tp_session_touch(Session& session);
// Whether what arrives for this receiver is plain data.
bool takes_data_only(const DirectoryEntry& receiver);

inline bool joins_nodes(const Session& session) { return !session.flags.has(SessionBit::data_only); }

inline const MessageHeader* first_waiting(const Session& session) {
  return session.first_waiting ? session.first_waiting->message.get() : nullptr;
}

class SessionTable {
 public:
  SessionTable(Link& link, LinkLayer& layer, NodeWatch& watch)
      : link_(link), block_(*link.entry), layer_(layer), watch_(watch) {}
  virtual ~SessionTable() = default;

  // True when a session with waiting messages has been established; the link's readers are woken then.
  bool has_messages_to_send() const { return flush_wanted_; }
  // For the link's thread, once woken: sends what waits on the sessions that are established.
  void send_waiting();

 protected:
  using Guard = std::unique_lock<std::mutex>;

  // Sends the message as the network does. It may give the lock up, after which the session may be gone.
  virtual void transmit(Guard& lock, Session& session, Message message) = 0;

  // Ends a session to make room for another; tp_session_drop() at the latest.
  virtual void displace(Session& oldest) = 0;

  Session* session_where(const std::function<bool(const Session&)>& fits) const;
  Session* session_by_serial(std::uint32_t serial) const;

  // A session between the two name blocks, with the partner's receiver.
  Result tp_session_new(Session*& session, DirectoryEntry& local, DirectoryEntry& partner);
  void establish(Session& session);
  // Answers its waiting messages with `code`, hangs up and frees it.
  void tp_session_drop(Session& session, Result code, Ending ending);

  // The entry about a log record that could not be sent to a remote logger is itself sent there, and would
  // fail in turn without end. So only the first in a row is logged; a log record sent clears the mark.
  bool is_worth_logging(const MessageHeader* unsent);
  void log_record_sent() { log_record_lost_ = false; }
  LogNames names_of(const MessageHeader* message) const;

  Link& link_;
  DirectoryEntry& block_;
  LinkLayer& layer_;
  NodeWatch& watch_;
  std::mutex mutex_;
  std::atomic<bool> flush_wanted_ = false;

 private:
  std::uint32_t last_serial_ = 0;
  bool log_record_lost_ = false;
};

}  // namespace qel::transport
