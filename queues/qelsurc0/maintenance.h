// One request to back up, restore, reload or verify a queue. Failures are thrown.
#pragma once

#include "qel/resource.h"
#include "queues/service/copying.h"
#include "queues/service/definition_file.h"

namespace qel::queues {

class Maintenance {
 public:
  // The request's name is the queue's, in the form that the core hands out.
  Maintenance(const Resource& self, MaintenanceRequest& request) : self_(self), request_(request) {}

  Result run();

 private:
  Result back_up();
  Result restore();
  Result reload();
  Result verify();

  QueueDefinition keyed_queue() const;
  FileSet backup_of(const QueueDefinition& queue) const;

  const Resource& self_;
  MaintenanceRequest& request_;
};

}  // namespace qel::queues
