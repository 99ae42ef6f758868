#include "queues/service/definition_file.h"

#include "qel/common.h"
#include "qel/segments.h"

namespace qel::queues {
namespace {

std::string file_path() {
  return make_path(locate_segment<NodeSegment>()->directory.view(),
                   locate_segment<QueueSegment>()->definition_file.view());
}

StoredRecord record_named(const RESNAME& name) { return {.key = canonical_name(name.raw()).view()}; }

StoredRecord record_of(const QueueDefinition& queue) {
  StoredRecord record = record_named(queue.name);
  record.tag = queue.flags.has(DefinitionFlag::resident) ? 1 : 0;
  record.data = as_text(bytes_of(queue));
  return record;
}

}  // namespace

DefinitionFile::DefinitionFile(std::string_view requester) : file_(file_path(), requester) {
  if (const Result result = file_.open())
    throw Refusal{.result = rc::definition_file_failed, .reason = result};
}

DefinitionFile::~DefinitionFile() { file_.close(); }

std::optional<QueueDefinition> DefinitionFile::find(const RESNAME& name, FileOption option) {
  StoredRecord record = record_named(name);
  const Result result = file_.read(record, option);
  if (result == rc::key_not_found) return std::nullopt;
  must(result);
  return record.as<QueueDefinition>();
}

QueueDefinition DefinitionFile::read(const RESNAME& name, FileOption option) {
  const std::optional<QueueDefinition> queue = find(name, option);
  if (!queue) throw Refusal{rc::queue_not_defined};
  return *queue;
}

std::vector<QueueDefinition> DefinitionFile::all() {
  std::vector<QueueDefinition> queues;
  StoredRecord record;
  Result result = rc::ok;
  while ((result = file_.read_next(record)) == rc::ok) queues.push_back(record.as<QueueDefinition>());
  if (result != rc::end_of_file) throw Refusal{result};
  return queues;
}

void DefinitionFile::add(const QueueDefinition& queue) {
  StoredRecord record = record_of(queue);
  must(file_.add(record));
}

void DefinitionFile::rewrite(const QueueDefinition& queue) { must(file_.rewrite(record_of(queue))); }

void DefinitionFile::remove(const RESNAME& name) { must(file_.remove(record_named(name))); }

}  // namespace qel::queues
