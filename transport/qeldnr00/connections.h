// The connections of one network block, and the protocol that opens, carries and ends them; the table
// itself is the transports' own (transport/common/session_table.h). A connection is one DECnet link, found by
// its local name, the remote node and the object called there.
//
// The block's thread hands each message to its connection's send queue, and makes the connection when a
// message needs one; a local name's listener thread accepts the links that partners open. Each connection
// has a sender thread, which connects an outgoing one and then writes what its queue gives to the link, and
// once connected a receiver thread, which delivers what arrives and, at the link's end, tells the sender,
// which ends the connection. So a connection that is slow to connect or to take what is sent holds up no
// other. Every routine takes the table's lock; a request that waits for the partner is made without it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <thread>

#include "transport/common/session_table.h"
#include "transport/qeldnr00/dnet_layer.h"
#include "transport/qeldnr00/send_queue.h"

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
  // Ends every link and waits for the threads of the connections.
  ~Connections() override;

  // For the block's thread. A message that cannot be sent is answered.
  void send(Message message);
  // Ends the connections of a name block that is no longer started, and waits for their threads.
  void close_all_of(const DirectoryEntry& name_block);

  // For the listener of a local name: a link that a partner has opened, confirmed or refused.
  void accept(DirectoryEntry& name_block, const Caller& caller);

 private:
  // A thread of a connection, and whether it has come to its end.
  struct Worker {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
  };

  struct Connection {
    NodeName object;  // called on the partner
    Framing framing = Framing::whole;
    bool pending = false;  // this node's connect goes on
    std::shared_ptr<SendQueue> queue = std::make_shared<SendQueue>();
    Worker sender;
    Worker receiver;
  };

  void transmit(Guard& lock, Session& session, Message message) override;
  void displace(Session& oldest) override;

  Session* find(const NodeName& local, const NodeName& remote, const NodeName& object) const;
  Result open(DirectoryEntry& local, DirectoryEntry& partner, const NodeName& object, Session*& session);
  Result start(Worker& worker, const Session& session, std::function<void()> body);

  // The sender of an outgoing connection: connects, then sends.
  void connect_and_send(std::uint32_t serial);
  // Under the lock, once this node's connect has ended: true when the connection is up on `link`.
  bool take_up(Guard& lock, std::uint32_t serial, Error error, LinkId link);
  // The sender's loop, until the queue closes or the receiver has found the link down.
  void send_all(std::uint32_t serial, const std::shared_ptr<SendQueue>& queue, LinkId link, Framing framing);
  void write(LinkId link, Framing framing, Message message);

  void start_receiver(Session& session);
  void receive_all(std::uint32_t serial, LinkId link);
  // Each gives null when nothing is to be delivered; `ended` says that the link is of no more use.
  Message receive_whole(const Session& session, LinkId link, bool& ended);
  Message receive_data(const Session& session, Framing framing, LinkId link, bool& ended);

  void end(Session& session, Result code);
  // Joins the threads of ended connections that have come to their end; with `all`, waits for every one.
  void reap(bool all = false);

  std::map<std::uint32_t, Connection> connections_;
  std::list<Worker> ended_;
  std::condition_variable accepted_;
};

}  // namespace qel::transport
