// One request about the two disk copies of a queue, which may be open meanwhile. Failures are thrown.
#pragma once

#include <functional>

#include "queues/files/queue_files.h"
#include "queues/service/definition_file.h"

namespace qel::queues {

class OnlineMaintenance {
 public:
  OnlineMaintenance(std::string_view requester, const RESNAME& queue, OnlineMaintenanceRequest& request);

  Result run();

 private:
  Result copy_over(Copy target, bool clear_its_mark);
  Result clear(Copy copy);
  Result display();

  Result while_held(bool needs_alternate, const std::function<Result(QueueStartBlock&)>& work);
  void clear_mark(Copy copy, QueueStartBlock& block);
  // Takes over the start block's marks, if there is one, and puts the state of both copies in the answer.
  void show_states(const QueueStartBlock* block);
  bool is_marked(Copy copy) const { return queue_.flags.has(definition_mark(copy)); }

  OnlineMaintenanceRequest& request_;
  DefinitionFile definitions_;
  QueueDefinition queue_;
};

}  // namespace qel::queues
