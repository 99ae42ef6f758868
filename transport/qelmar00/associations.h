// The associations of one CACB, and the protocol that opens, carries and ends them; the table itself is the
// transports' own (transport/common/session_table.h).
//
// The CACB's sender thread sends, and opens an association when a message needs one; a local name's listen
// thread accepts the partners' calls; the event thread of the transport takes what arrives and ends the
// associations that the library reports ended. Every association has one receive posted while it exists,
// and only the event that ends that receive posts the next one. Every routine takes the table's lock; a
// call of the library that waits for the partner is made without it.
#pragma once

#include <condition_variable>
#include <map>

#include "platform/mms/mms.h"
#include "transport/common/session_table.h"
#include "transport/qelmar00/mms_layer.h"

namespace qel::transport {

class Associations final : public SessionTable {
 public:
  Associations(Link& link, Mms& mms, NodeWatch& watch) : SessionTable(link, mms, watch) {}
  // Aborts and drops whatever is left.
  ~Associations() override;

  // For the sender thread. A message that cannot be sent is answered.
  void send(Message message);
  // Releases the associations of a name block that is no longer started, and waits for their end.
  void close_all_of(const DirectoryEntry& name_block);

  // For the listen thread of a local name: a partner's call, which is accepted or refused.
  void accept(DirectoryEntry& name_block, const mms::DataControlBlock& indication);
  // For the event thread: the event that has ended a receive of one of these associations.
  void on_event(const mms::DataControlBlock& event);

 private:
  // What is being put together of a message that comes in pieces.
  struct Assembly {
    enum class State { idle, collecting, dropping } state = State::idle;
    Message message;              // of a system message
    std::vector<std::byte> data;  // of data only
    std::size_t expected = 0;
    std::size_t collected = 0;
    Ending ending = Ending::broken;  // unless a release is asked for or answered
  };

  void displace(Session& oldest) override;

  Result find_or_open(const MessageHeader& message, Session*& session, Guard& lock);
  Result open(Guard& lock, DirectoryEntry& local, DirectoryEntry& partner, Session*& session);
  void transmit(Guard& lock, Session& session, Message message) override;
  Result post_receive(Session& session);
  // Releases the association, after which it is reopened for the two names.
  void take_over(Session& session, const NodeName& local, const NodeName& remote,
                 mms::AssociationId waiting_call = 0);
  void reopen(Guard& lock, Session& session);
  Session* by_association(mms::AssociationId association) const;

  void take_units(Session& session, const mms::DataControlBlock& event);
  void take_message_unit(Session& session, Assembly& assembly, ByteView unit);
  void take_data_unit(Session& session, Assembly& assembly, ByteView unit);
  void finish_message(Session& session, Assembly& assembly);
  void finish_data(Session& session, Assembly& assembly);
  void release_asked(Session& session);
  void teardown(Session& session, Result code, Ending ending);

  // Keyed by the record's serial.
  std::map<std::uint32_t, Assembly> assemblies_;
  std::condition_variable ended_;
};

}  // namespace qel::transport
