// QELDTMR0, the group table resource: it creates and erases a node's group table at the order of the group
// table utility, through the queue set-up resource of that node.
#pragma once

#include "qel/groups.h"
#include "qel/resource.h"

namespace qel::groups {

class TableResource : public Server {
 public:
  TableResource() : Server("QELDTMR0.QELNODE", usual_idle_time) {}

 protected:
  // Replies to an order with its result and eight zero bytes.
  void serve(Message message) override;

 private:
  Result carry_out(const GroupTableOrder& order) const;
};

}  // namespace qel::groups
