// The frame of a transport: a resource that carries messages to other nodes over links of a network.
//
// The transport owns link blocks (`Kind::adapter`), each with name blocks (`Kind::network_name`): this
// node's names on the network, and the partners it talks to. The frame owns their life cycle, the same for
// every network:
//
// - Its own start starts each link block that is marked `automatic`, and is answered once they have all
//   answered. Its stop stops every link that runs, and ends once each has acknowledged; meanwhile every other
//   message is refused as `rc::stopping`.
// - A link runs on a thread of its own, which takes everything from the block's queue: the starts and stops
//   of the link and of its name blocks, and the messages for other nodes, which it hands to the transport's
//   `Carrier`. A started link opens its layer and starts its automatic names, the partners first.
// - When every thread of a local name has ended although the name was not stopped, the link is stopped and
//   then started again, every restart interval until it starts or is refused.
//
// What differs between networks is the transport's: a `LinkLayer` with the commands that every network has
// (open and close the link, send on a session, hang one up), beside which the network's layer keeps its own
// for names, calls and what arrives, and a `Carrier` for each link, which holds its sessions and the threads
// of its local names. The sessions themselves are records of the shared lists (transport/common/lists.h),
// which a `SessionTable` (transport/common/session_table.h) makes, establishes and drops; the transport's
// session protocol derives from it. Carriers may keep references to the transport's own members: the frame
// ends every link in on_stop(), before the transport goes. A transport begins:
//
//   class XyzLayer final : public qel::transport::LinkLayer { ... };  // the network's commands
//
//   class XyzSessions final : public qel::transport::SessionTable {  // the network's session protocol
//    public:
//     using SessionTable::SessionTable;
//    private:
//     void displace(qel::transport::Session& oldest) override;  // ends it as the network does
//   };
//
//   class XyzLink final : public qel::transport::Carrier {
//    public:
//     XyzLink(qel::transport::Link& link, qel::transport::NodeWatch& watch)
//         : layer_(link.number), sessions_(link, layer_, watch) {}
//     qel::transport::LinkLayer& layer() override { return layer_; }
//     void send(qel::Message message) override;
//     void close_sessions_of(const qel::DirectoryEntry& name) override;
//     qel::Result start_local_name(qel::DirectoryEntry& name, std::function<void()> failed) override;
//     void stop_local_name(qel::DirectoryEntry& name) override;
//    private:
//     XyzLayer layer_;
//     XyzSessions sessions_;
//   };
//
//   class Xyz final : public qel::transport::Transport {
//    public:
//     Xyz() : Transport("QELXYZ00.QELNODE") {}
//    private:
//     std::unique_ptr<qel::transport::Carrier> carrier_for(qel::transport::Link& link) override {
//       return std::make_unique<XyzLink>(link, watch());
//     }
//   };
//   int main(int argc, char** argv) { return Xyz().run(argc, argv); }
//
// with `qel_program(qelxyz00 LINK transport_common)` beside it. transport/qelnbr00 is the first user.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "qel/resource.h"
#include "transport/common/blocks.h"
#include "transport/common/link_layer.h"
#include "transport/common/lists.h"
#include "transport/common/node_watch.h"

namespace qel::transport {

// Runs `body` on `thread`; logs and gives rc::transport_thread_not_started when the system refuses.
Result tp_thread_start(std::jthread& thread, std::function<void()> body, const LogNames& names);

// What a transport does on one of its links. The link's thread calls every routine but those that its
// local names' threads call of their own.
class Carrier {
 public:
  virtual ~Carrier() = default;

  virtual LinkLayer& layer() = 0;

  // A message for another node. One that cannot be sent is answered.
  virtual void send(Message message) = 0;
  // True when messages wait to be sent by the link's thread, which wake_readers() of the block wakes.
  virtual bool has_messages_to_send() const { return false; }
  virtual void send_waiting() {}

  // A partner whose resources have been found; a failure refuses its start.
  virtual Result start_partner(DirectoryEntry&) { return rc::ok; }
  // Ends the sessions of a name block that is no longer started.
  virtual void close_sessions_of(const DirectoryEntry& name) = 0;
  // Adds the name to the network, marks the block started and starts the threads that serve the name.
  // `failed` runs, on one of them, when they have all ended while the block is still started.
  virtual Result start_local_name(DirectoryEntry& name, std::function<void()> failed) = 0;
  // Deletes the name, which ends its threads, and waits for them. Nothing for a name that has none.
  virtual void stop_local_name(DirectoryEntry& name) = 0;
};

// A started link block and its thread.
class LinkBlock {
 public:
  // The block must have its record. The object's end waits for the thread, which a stop of the block ends.
  LinkBlock(DirectoryEntry& block, std::string_view transport, std::unique_ptr<Carrier> carrier);

  // Starts the thread, which acknowledges `start`. Whenever the link ends, its block is purged.
  void launch(Message start);

 private:
  void run();
  Result open();
  // Gives the link's stop, or null when the node has gone.
  Message serve();
  Taken next();
  DirectoryEntry* addressed_block(const MessageHeader& command) const;
  void close();
  void finish(Message command, Result result);

  Result start_name(DirectoryEntry& name);
  Result activate(DirectoryEntry& name);
  Result stop_name(DirectoryEntry& name);
  void release(DirectoryEntry& name);
  void ask_for_restart();

  DirectoryEntry& block_;
  Link& link_;
  const std::string transport_;
  const std::unique_ptr<Carrier> carrier_;
  std::set<DirectoryEntry*> local_names_;
  std::atomic<bool> restart_wanted_ = false;
  Message start_;
  std::jthread thread_;
};

// The transport's main thread: its own start and stop, and the starts and restarts of its links.
class Transport : public Server {
 public:
  // `name` is the transport's in its requests, notices and log entries.
  explicit Transport(std::string_view name) : Server(name), name_(name), watch_(name) {}

 protected:
  // A new link, whose block has just been started.
  virtual std::unique_ptr<Carrier> carrier_for(Link& link) = 0;

  // Before the automatic links are started; a failure ends the transport.
  virtual Result prepare(const Start&) { return rc::ok; }
  // After the last link has stopped.
  virtual void on_stopped() {}
  // A message for the transport itself that is no command of the frame's.
  virtual void serve_other(Message message) { refuse(std::move(message), rc::not_served); }
  virtual Timeout restart_interval() const { return 70'000; }

  NodeWatch& watch() { return watch_; }

 private:
  struct Restart {
    DirectoryEntry* link;
    bool asked = false;
  };

  Result on_start(const Start& start) final;
  bool logs_failed_start() const final { return false; }
  void serve(Message message) final;
  Timeout wait_time() const final;
  bool on_idle() final;
  Result on_stop() final;

  void start_link(DirectoryEntry& block, Message start);
  void note_restart(const MessageHeader& notice);
  void restart_answered(const MessageHeader& answer);
  Result ask(MessageType command, const DirectoryEntry& link) const;
  std::vector<DirectoryEntry*> link_blocks() const { return blocks_under(entry(), Kind::adapter); }
  // Null unless the pointer leads to a link of this transport.
  DirectoryEntry* own_link(Far<DirectoryEntry> block) const;

  const std::string name_;
  NodeWatch watch_;
  std::list<Restart> restarts_;
  std::map<DirectoryEntry*, LinkBlock> links_;
};

}  // namespace qel::transport
