// QELDGMR0, the group maintenance resource: it creates, lists, changes and erases the groups of a node's
// group table, and keeps each group's directory entry, through which what is sent to the group reaches the
// group resource, in step with the table through the node's QELCBR00.
#pragma once

#include "qel/groups.h"
#include "qel/queues.h"
#include "qel/resource.h"

namespace qel::groups {

class MaintenanceResource : public Server {
 public:
  MaintenanceResource() : Server("QELDGMR0.QELNODE", usual_idle_time) {}

 private:
  void serve(Message message) override;
};

// Gives each of the request's member entries its code: 0 for one that may be a member, else why it may not;
// an entry named twice gets its code the second time. The count is at most the entries' number.
void check_members(qel::GroupMaintenance& request);
// An entry with a name and the code 0.
bool is_accepted(const qel::GroupMaintenance& request, std::size_t index);

// Serves one request on the named node's table; the result is the request's, the entries' are in it.
Result maintain(std::string_view caller, qel::GroupMaintenance& request);

}  // namespace qel::groups
