// The connections of one network block, and the protocol that opens, carries and ends them; the table
// itself is the transports' own (transport/common/session_table.h). A connection is one DECnet link, found by
// its local name, the remote node and the object called there.
//
// The block's thread sends, and opens a connection when a message needs one; a local name's listener thread
// accepts the links that partners open; each connected link has a receiver thread, which delivers what
// arrives and ends the connection at the link's end. Every routine takes the table's lock; a request that
// waits for the partner is made without it.
#pragma once

#include <condition_variable>
#include <list>
#include <map>
#include <thread>

#include "transport/common/session_table.h"
#include "transport/qeldnr00/dnet_layer.h"

namespace qel::transport {

// How a partner's messages are framed on the link (the definition's word that becomes live +98).
enum class Framing : std::uint16_t {
  whole = 0,  // the whole message as one record; to another receiver than the router, records to an empty one
  records = 1,  // records of up to 2,048 bytes, ended by an empty one
  record = 2,   // one record of up to 61,440 bytes
};
inline constexpr std::uint16_t framing_modes = 3;

Framing framing_of(const DirectoryEntry& partner);

class Connections final : public SessionTable {
 public:
  Connections(Link& link, Dnet& dnet, NodeWatch& watch) : SessionTable(link, dnet, watch) {}
  // Ends every link and waits for the receivers.
  ~Connections() override;

  // For the block's thread. A message that cannot be sent is answered.
  void send(Message message);
  // Ends the connections of a name block that is no longer started, and waits for their end.
  void close_all_of(const DirectoryEntry& name_block);

  // For the listener of a local name: a link that a partner has opened, confirmed or refused.
  void accept(DirectoryEntry& name_block, const Caller& caller);

 private:
  struct Connection {
    NodeName object;  // called on the partner
    Framing framing = Framing::whole;
    bool pending = false;  // this node's connect goes on
    std::jthread receiver;
  };

  void displace(Session& oldest) override;

  Session* find(const NodeName& local, const NodeName& remote, const NodeName& object) const;
  Result open(Guard& lock, DirectoryEntry& local, DirectoryEntry& partner, const NodeName& object,
              Session*& session);
  Session* connection_for(Guard& lock, DirectoryEntry& local, DirectoryEntry& partner, const NodeName& object,
                          LinkId link);
  void transmit(Guard& lock, Session& session, Message message) override;
  void start_receiver(Session& session);
  void receive_all(std::uint32_t serial, LinkId link);
  // Each gives null when nothing is to be delivered; `ended` says that the link is of no more use.
  Message receive_whole(const Session& session, LinkId link, bool& ended);
  Message receive_data(const Session& session, Framing framing, LinkId link, bool& ended);
  void end(Session& session, Result code);
  void reap();

  std::map<std::uint32_t, Connection> connections_;
  std::list<std::jthread> ended_;
  std::condition_variable accepted_;
};

}  // namespace qel::transport
