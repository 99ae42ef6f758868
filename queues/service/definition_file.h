// The record file that holds the definitions of the node's queues, open for the length of one request.
// Definitions are keyed by the queue's name in the form that the core hands out. Failures are thrown.
#pragma once

#include <optional>
#include <vector>

#include "qel/queue_definition.h"
#include "qel/queue_setup.h"
#include "qel/record_files.h"
#include "qel/refusal.h"

namespace qel::queues {

class DefinitionFile {
 public:
  // rc::definition_file_failed, with the file server's code as the reason.
  explicit DefinitionFile(std::string_view requester);
  DefinitionFile(const DefinitionFile&) = delete;
  DefinitionFile& operator=(const DefinitionFile&) = delete;
  ~DefinitionFile();

  // A record stays locked until it is rewritten or removed, or the file is closed.
  std::optional<QueueDefinition> find(const RESNAME& name, FileOption option = FileOption::none);
  // rc::queue_not_defined when there is none.
  QueueDefinition read(const RESNAME& name, FileOption option = FileOption::none);
  std::vector<QueueDefinition> all();

  void add(const QueueDefinition& queue);
  void rewrite(const QueueDefinition& queue);
  void remove(const RESNAME& name);

 private:
  RecordFile file_;
};

}  // namespace qel::queues
