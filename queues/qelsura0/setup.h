// One request to define, change, delete or describe a queue. Refusals are thrown.
#pragma once

#include "qel/resource.h"
#include "queues/service/definition_file.h"

namespace qel::queues {

class Setup {
 public:
  // `kind` is the shape of queue that the type of the request asks for.
  Setup(const Resource& self, Kind kind, TableDescription& description);

  void define();
  void change();
  void remove();
  void describe();

 private:
  QueueDefinition read(DefinitionFile& definitions, FileOption option) const;
  // Null when the queue has no control block, or only that of a deleted queue.
  DirectoryEntry* control_block() const;
  bool provide_control_block();

  const Resource& self_;
  Kind kind_;
  TableDescription& description_;
  RESNAME name_;
};

}  // namespace qel::queues
