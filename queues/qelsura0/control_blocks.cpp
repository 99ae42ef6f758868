#include "queues/qelsura0/control_blocks.h"

#include "qel/common.h"
#include "qel/control_block_utility.h"

namespace qel::queues {
namespace {

Result ask(const Resource& self, UtilityRequest request, const RESNAME& queue, ByteSpan record) {
  const Text<32> file = make_path(locate_segment<NodeSegment>()->directory.view(), "qelcbf01.vqf");
  request.filter = NameFilter::all;
  request.file = file.data();
  request.name = queue.data();
  request.record = record.data();
  request.record_size = static_cast<std::uint32_t>(record.size());
  Call call = self.call(system_name::control_blocks);
  return QEL_UTIL(&call, &request);
}

Result change_definition(const Resource& self, UtilityCommand command, Kind kind, const RESNAME& queue) {
  OwnedDefinition definition{.id = {.head = {kind}, .name = queue}, .owner = system_name::queue_server};
  return ask(self, {static_cast<std::uint16_t>(kind), command, UtilitySource::file}, queue,
             writable_bytes_of(definition));
}

}  // namespace

Result add_block_definition(const Resource& self, Kind kind, const RESNAME& queue) {
  return change_definition(self, UtilityCommand::define, kind, queue);
}

Result remove_block_definition(const Resource& self, Kind kind, const RESNAME& queue) {
  return change_definition(self, UtilityCommand::remove, kind, queue);
}

Result bring_block_in(const Resource& self, Kind kind, const RESNAME& queue) {
  DirectoryEntry entry{.kind = kind, .name = queue};
  return ask(self, {kind_code::directory, UtilityCommand::define, UtilitySource::live}, queue,
             writable_bytes_of(entry));
}

}  // namespace qel::queues
