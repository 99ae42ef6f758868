#include "runtime/system/qelirr00/system_templates.h"

#include <map>

#include "qel/control_block_utility.h"
#include "qel/core.h"
#include "qel/file_utility.h"
#include "qel/log_utilities.h"
#include "qel/queue_setup.h"
#include "qel/record_template.h"
#include "qel/screen.h"
#include "qel/spool_utility.h"

namespace qel::system {
namespace {

// For a record of which the core knows no more than the start.
template <class Head>
Template padded(std::size_t size) {
  return Template().add<Head>().add(DataType::octets, size - sizeof(Head));
}

Template unnamed_segment(std::uint16_t id) {
  return padded<SegmentHead<NoFlag>>(segment_sizes[id - first_segment_id]);
}

// Each has the same size in its internal and its transfer form.
std::map<std::uint16_t, Template> system_templates() {
  return {
      {0, template_of<DirectoryEntry>()},
      {1, template_of<DatabaseRecord>()},
      {12, template_of<ScreenHeader>()},
      {13, template_of<StartData>()},
      {14, template_of<QueueDescription>()},
      {15, template_of<TableDescription>()},
      {16, template_of<OnlineMaintenanceRequest>()},
      {26, template_of<MessageHeader>()},
      {27, padded<DefinitionHead>(queue_start_block_size)},
      {28, template_of<OwnedDefinition>()},
      {54, template_of<FileUtilityRequest>()},
      {55, template_of<spool::UtilityRecord>()},
      {52, template_of<LogUtilityRequest>()},
      {56, template_of<TraceUtilityRequest>()},
      {58, template_of<DeviceRecord>()},
      {59, template_of<LineRecord>()},
      {60, template_of<ProgramRecord>()},
      {61, template_of<ProgramDefinition>()},
      {62, template_of<MessageQueueRecord>()},
      {63, padded<DefinitionHead>(queue_start_block_size)},
      {64, template_of<OwnedDefinition>()},
      {65, template_of<PrinterRecord>()},
      {66, template_of<SessionRecord>()},
      {67, template_of<AliasDefinition>()},
      {68, template_of<RemoteDefinition>()},
      {69, template_of<NetworkNameRecord>()},
      {70, template_of<NetworkNameDefinition>()},
      {71, template_of<AdapterRecord>()},
      {72, template_of<AdapterDefinition>()},
      {73, template_of<OwnedDefinition>()},
      {74, template_of<NodeSegment>()},
      {75, template_of<DirectorySegment>()},
      {76, unnamed_segment(34)},
      {77, template_of<TraceSegment>()},
      {78, template_of<NodeTableEntry>()},
      {79, template_of<NodeTableEntry>()},
      {80, template_of<RelaySegment>()},
      {81, template_of<OperatorSegment>()},
      {82, template_of<QueueSegment>()},
      {83, unnamed_segment(39)},
      {84, template_of<LoggerSegment>()},
      {85, template_of<NetbiosSegment>()},
      {system_template::control_block_command, template_of<ControlBlockCommand>()},
      {87, template_of<RoutingArea>()},
      {88, template_of<SpoolRequest>()},
      {94, template_of<MaintenanceRequest>()},
      {95, unnamed_segment(42)},
      {96, template_of<NetworkManagementSegment>()},
      {97, template_of<UiDefinitionRecord>()},
      {98, unnamed_segment(44)},
      {system_template::list_request, template_of<ListRequest>()},
      {system_template::list_entry_head, template_of<ListEntryHead>()},
      {system_template::list_header, template_of<ListHeader>()},
  };
}

}  // namespace

Result load_system_templates() {
  const auto templates = system_templates();
  const std::uint16_t count = templates.rbegin()->first + 1;
  // The table is dense, and the empty template is not valid.
  const Template unused = Template().add(DataType::octets, 1);
  std::string area;
  for (std::uint16_t number = 0; number < count; ++number) {
    const Template& layout = templates.contains(number) ? templates.at(number) : unused;
    TemplateOptions options = layout.options();
    if (const Result failure = QEL_GET_TBUF_SIZE(&options, Direction::decode, nullptr, nullptr))
      return failure;
    area += as_text(bytes_of(SystemTemplate{options.produced, options.consumed}));
    area += as_text(std::as_bytes(layout.elements()));
  }

  SystemTemplate* block = allocate<SystemTemplate>(area.size()).release();
  if (!block) return rc::no_memory;
  QEL_MOVDATA(block, area.data(), area.size());
  give_to_node(block);
  shared_data()->template_area = block;
  shared_data()->template_count = count;
  return QEL_ISTA();
}

}  // namespace qel::system
