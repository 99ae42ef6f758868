#include "security/table_copy/table_files.h"

#include "platform/files/file.h"
#include "platform/files/paths.h"
#include "qel/record_template.h"
#include "queues/files/queue_files.h"

namespace qel::security {
namespace {

constexpr int most_restarts = 3;
constexpr Timeout least_chunk_wait = 5000;

struct Chunk {
  ChunkHead head;
  Bytes<ChunkHead::most_data> data;
};

}  // namespace

std::vector<TableFile> files_of(TableId table) {
  const std::optional<Name> name = SC_FILE_NAME(table);
  if (!name) return {};
  const QueueDefinition queue{.flags = DefinitionFlag::primary_copy, .keys = {{*name}}};
  std::vector<TableFile> files;
  for (const queues::FileRole role : {queues::FileRole::data, queues::FileRole::first_index}) {
    const std::string path = queues::path_of(queue, queues::Copy::primary, role);
    files.push_back({std::string(platform::file_name(path)), path});
  }
  return files;
}

std::optional<TableFile> copied_file(std::string_view name) {
  for (const TableId table :
       {TableId::resources, TableId::resource_pointers, TableId::views, TableId::view_pointers}) {
    for (const TableFile& file : files_of(table)) {
      if (file.name == name) return file;
    }
  }
  return std::nullopt;
}

bool copies_tables(const RESNAME& resource) {
  return resource_part(resource) == view_list_utility || resource_part(resource) == resource_list_utility;
}

Result SC_SEND_TABLE_FILE(const Resource& self, const TableFile& table_file, const NodeName& node) {
  const auto file = platform::File::open(table_file.path, platform::OpenMode::read);
  if (!file) return msg::file_not_sent;
  const RESNAME receiver = make_name(file_receiver, node.view());
  Chunk chunk;
  for (std::uint32_t sent = 0, restarts = 0;;) {
    const std::optional<std::size_t> length = file.read_at(sent, chunk.data.bytes);
    if (!length) {
      if (++restarts > most_restarts) return msg::file_not_sent;
      sent = 0;
      continue;
    }
    const auto size = static_cast<std::uint32_t>(*length);
    chunk.head = {size, sent + size, sent != 0, Text<13>::terminated(table_file.name.view())};
    const Result result =
        self.send(receiver.view(), bytes_of(chunk).first(sizeof chunk.head + size), least_chunk_wait + size);
    if (result != rc::ok || size < ChunkHead::most_data) return result;
    sent += size;
  }
}

Result send_copy_request(const Resource& self, const RESNAME& target, const CopyMasterRequest& request) {
  TemplateOptions layout = template_of<CopyMasterRequest>().options(true);
  Call block = self.call(target.view());
  block.work_area = &layout;
  const SendBlock send{sizeof request, &request};
  return QEL_SEND(&block, &send);
}

}  // namespace qel::security
