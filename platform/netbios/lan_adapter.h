// One adapter number's names and sessions. The threads that wait in LISTEN and RECEIVE read the sockets
// themselves, so a session that nobody receives from holds its sender back.
#pragma once

#include <condition_variable>
#include <map>

#include "platform/netbios/port.h"
#include "platform/netbios/waiters.h"

namespace qel::netbios {

class LanAdapter {
 public:
  Code execute(NCB& ncb);

 private:
  using Guard = std::unique_lock<std::mutex>;

  struct LocalName {
    Name text;
    std::shared_ptr<Port> port;
    bool deleted = false;
    // Partners whose session's end RECEIVE ANY has reported, until the name's next RECEIVE ANY.
    std::vector<Name> ends_in_hand;
  };

  // Why the data of a session are not yet, or not at present, for RECEIVE ANY.
  enum class Hold { none, until_posted, until_next_listen };

  struct Session {
    std::uint8_t number = 0;
    std::shared_ptr<Connection> connection;
    std::shared_ptr<LocalName> name;
    Name partner;
    Timeout receive_timeout = forever;
    Timeout send_timeout = forever;
    Hold hold = Hold::none;
    bool in_receive = false;
    bool has_rest = false;
    std::size_t handed_out = 0;  // of the packet that has a rest
    bool removed = false;

    bool is_for_receive_any() const { return hold == Hold::none && !in_receive && !has_rest && !removed; }
    bool has_news() const { return connection->has_packet() || connection->end() != Code::ok; }
  };
  using SessionPtr = std::shared_ptr<Session>;
  using NamePtr = std::shared_ptr<LocalName>;

  // What a round of RECEIVE ANY watches. Each thread keeps its own lists, so that a round need not allocate.
  struct Watched {
    std::vector<SessionPtr> sessions;
    std::vector<pollfd> sockets;
  };

  // lan_adapter.cpp: the tables
  Code reset(Guard& lock, NCB& ncb);
  Code add_name(Guard& lock, NCB& ncb);
  Code delete_name(Guard& lock, NCB& ncb);
  Code hang_up(Guard& lock, NCB& ncb);
  NamePtr find_name(const Name& text) const;
  SessionPtr find_session(std::uint8_t number) const;
  void remove_name(NamePtr name);
  // Null when the table is full.
  SessionPtr add_session(NCB& ncb, NamePtr name, std::shared_ptr<Connection> connection, Hold hold);
  void remove_session(Session& session);
  void notify_all() const;

  // calls.cpp: making sessions
  Code call(Guard& lock, NCB& ncb);
  void complete_call(NCB& ncb, const NamePtr& name);
  Code request_session(Guard& lock, Connection& connection, const NCB& ncb, const LocalName& name);
  Code listen(Guard& lock, NCB& ncb);
  bool is_due(const IncomingCall& call, const LocalName& name, const Name& wanted_caller) const;

  // transfer.cpp: using them
  Code send(Guard& lock, NCB& ncb);
  Code receive(Guard& lock, NCB& ncb);
  Code receive_any(Guard& lock, NCB& ncb);
  Code hand_out(Session& session, NCB& ncb);
  Code hand_out_any(LocalName& name, Session& session, NCB& ncb);
  static Watched& watched_by_this_thread();

  std::mutex mutex_;
  Waiters receivers_;
  Waiters callers_;  // those in LISTEN too
  std::condition_variable call_ended_;
  std::size_t calls_ = 0;

  bool open_ = false;
  std::size_t most_names_ = 0;
  std::size_t most_sessions_ = 0;
  std::map<std::uint8_t, NamePtr> names_;
  std::map<std::uint8_t, SessionPtr> sessions_;
  std::uint8_t last_name_number_ = 0;
  std::uint8_t last_session_number_ = 0;
};

}  // namespace qel::netbios
