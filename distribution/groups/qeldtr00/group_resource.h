// QELDTR00, the group resource: it answers the expansion requests that are sent to a group's name. On a
// requester's first request it expands the group once, following nested groups on any node and dropping
// repeated members, and keeps the list in its snapshot file; then it gives one member for each request,
// until the last, an end asked for, or the requester's end.
#pragma once

#include <list>

#include "distribution/groups/qeldtr00/snapshot.h"
#include "qel/groups.h"
#include "qel/queues.h"
#include "qel/resource.h"

namespace qel::groups {

// The member list of one requester, from its first request to its last.
struct Requester {
  NodeList members;  // its first is also the root of the members' tree
  std::uint16_t count = 0;
  RESNAME requester;
  RESNAME group;
  std::uint16_t last_index = 0;  // delivered last; 0 before the first
  NodeOffset next_position = 0;  // the node behind the one delivered last
};

class GroupResource : public Server {
 public:
  GroupResource() : Server("QELDTR00.QELNODE") {}

 protected:
  void serve(Message message) override;
  // Makes the snapshot file afresh in the node's directory.
  Result create_snapshot();
  // The slots of one group's record, from its own node's table; false when they could not all be read.
  virtual Result read_group(const TerminatedName& group, Requester& requester, NodeList& groups);
  // Adds a member to the requester's list, or a group to those still to be read, unless it is there.
  Result add(const MemberSlot& slot, Requester& requester, NodeList& groups);

 private:
  Result on_start(const Start& start) override;
  bool logs_failed_start() const override { return false; }
  Result on_stop() override;
  // A resource started on demand ends when it has been idle and nobody holds a member list.
  Timeout wait_time() const override;
  bool on_idle() override { return requesters_.empty(); }

  void serve_expansion(Message request);
  // The answer's result; `body` becomes the answer.
  Result expand_or_deliver(const MessageHeader& request, ExpansionRequest& body);
  void take_notice(Message notice);

  // The list of the requester's group, with its nested groups, each read once.
  Result expand(Requester& requester);
  Result read_slots(OpenQueue& table, const TerminatedName& group, Requester& requester, NodeList& groups);
  Result deliver(Requester& requester, std::uint16_t index, ExpansionRequest& body);
  void remove(std::list<Requester>::iterator requester);
  std::list<Requester>::iterator find(std::uint32_t handle);

  void log_failure(Operation operation, Result result, std::string_view origin,
                   std::vector<LogInsert> inserts = {}, std::string_view destination = {}) const;

  std::optional<OpenQueue> table_;
  Snapshot snapshot_;
  std::list<Requester> requesters_;
};

// The handle by which a requester names its list.
std::uint32_t handle_of(const Requester& requester);

}  // namespace qel::groups
