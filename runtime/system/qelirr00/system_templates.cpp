/*
 * Builds the table of record layouts that the node shares through its core memory.
 * system_templates() maps each template number to a layout, most of them derived from the record's
 * type by template_of(), some put together field by field and some known only by head and size.
 * load_system_templates() lays them end to end in number order, each behind a head with its sizes,
 * and copies the result into one core block. The block's address and the count go into the shared
 * data only once the block is filled.
 */
#include "runtime/system/qelirr00/system_templates.h"

#include <map>

#include "qel/control_block_utility.h"
#include "qel/core.h"
#include "qel/file_utility.h"
#include "qel/groups.h"
#include "qel/log_utilities.h"
#include "qel/queue_setup.h"
#include "qel/record_template.h"
#include "qel/screen.h"
#include "qel/spool_utility.h"
#include "qel/sql.h"

namespace qel::system {
namespace {

// For a record of which the core knows no more than the start.
template <class Head>
Template padded(std::size_t size) {
  // A head of 16 bytes in a record of 100 leaves 84 octets, which are carried as they are. The
  // size must not be smaller than the head, or the unsigned difference wraps round to a huge
  // count.
  return Template().add<Head>().add(DataType::octets, size - sizeof(Head));
}

Template unnamed_segment(SegmentId id) {
  // The sizes are indexed from the first segment, so that id reads element 0; an id outside the
  // table's range would read beside it.
  return padded<SegmentHead<NoFlag>>(segment_sizes[static_cast<std::uint16_t>(id) - first_segment_id]);
}

// The layouts of the SQL requests and answers. Offsets and counts are numbers; the caller's buffer address
// in a result control block is carried unconverted, and so are the bytes that the server carries.
Template descriptor_entry_layout() {
  using sql::DescriptorEntry;
  // The order of these calls is the order of the fields in the transferred record. A field added
  // to the structure has to be added here at the same place, or those after it are converted at
  // the wrong offsets.
  return Template()
      .add<decltype(DescriptorEntry::type)>()
      .add<decltype(DescriptorEntry::length)>()
      .add<U32>()  // the data's offset in the row
      .add<U32>()  // the indicator's
      .add<decltype(DescriptorEntry::name_length)>()
      .add<decltype(DescriptorEntry::name)>()
      .add<decltype(DescriptorEntry::subtype)>();
}

Template result_control_layout() {
  using sql::ResultControl;
  // Written out by hand because the buffer's address must pass through as opaque bytes. The types
  // are taken from the members, so a change of a member's width is followed here, but a change of
  // their order is not.
  return Template()
      .add(DataType::opaque32, 1, sizeof(ResultControl::buffer))
      .add<decltype(ResultControl::buffer_size)>()
      .add<decltype(ResultControl::varying_rows)>()
      .add<decltype(ResultControl::row_limit)>()
      .add<decltype(ResultControl::rows_wanted)>()
      .add<decltype(ResultControl::mode)>()
      .add<decltype(ResultControl::total_size)>()
      .add<decltype(ResultControl::first_row)>()
      .add<decltype(ResultControl::row_count)>()
      .add<decltype(ResultControl::row_length)>()
      .add<decltype(ResultControl::varying_from_server)>()
      .add<decltype(ResultControl::carried)>();
}

// Each has the same size in its internal and its transfer form.
std::map<std::uint16_t, Template> system_templates() {
  using namespace system_template;
  // The order of the lines does not matter, as the map sorts by number. A number listed twice
  // keeps only one of its layouts, without any error. Types that share a record form, such as the
  // two node tables, still need an entry for each number.
  return {
      {directory_entry, template_of<DirectoryEntry>()},
      {database_record, template_of<DatabaseRecord>()},
      {sql_database_row, template_of<sql::DatabaseRow>()},
      {sql_descriptor_header, template_of<sql::SqlDescriptor>()},
      {sql_descriptor_entry, descriptor_entry_layout()},
      {sql_communication_area, template_of<sql::CommunicationArea>()},
      {sql_result_control, result_control_layout()},
      {group_expansion, template_of<ExpansionRequest>()},
      {group_maintenance, template_of<GroupMaintenance>()},
      {sql_status_request,
       Template().add<sql::StatusBody>().add(DataType::characters, sql::status_name_size)},
      {sql_header, template_of<sql::SqlHeader>()},
      {screen_header, template_of<ScreenHeader>()},
      {start_data, template_of<StartData>()},
      {queue_description, template_of<QueueDescription>()},
      {table_description, template_of<TableDescription>()},
      {online_maintenance_request, template_of<OnlineMaintenanceRequest>()},
      {message_header, template_of<MessageHeader>()},
      {keyed_queue_record, padded<DefinitionHead>(queue_start_block_size)},
      {keyed_queue_definition, template_of<OwnedDefinition>()},
      {file_utility_request, template_of<FileUtilityRequest>()},
      {spool_utility_record, template_of<spool::UtilityRecord>()},
      {log_utility_request, template_of<LogUtilityRequest>()},
      {trace_utility_request, template_of<TraceUtilityRequest>()},
      {device_record, template_of<DeviceRecord>()},
      {line_record, template_of<LineRecord>()},
      {program_record, template_of<ProgramRecord>()},
      {program_definition, template_of<ProgramDefinition>()},
      {message_queue_record, template_of<MessageQueueRecord>()},
      {plain_queue_record, padded<DefinitionHead>(queue_start_block_size)},
      {plain_queue_definition, template_of<OwnedDefinition>()},
      {printer_record, template_of<PrinterRecord>()},
      {session_record, template_of<SessionRecord>()},
      {alias_definition, template_of<AliasDefinition>()},
      {remote_definition, template_of<RemoteDefinition>()},
      {network_name_record, template_of<NetworkNameRecord>()},
      {network_name_definition, template_of<NetworkNameDefinition>()},
      {adapter_record, template_of<AdapterRecord>()},
      {adapter_definition, template_of<AdapterDefinition>()},
      {group_definition, template_of<OwnedDefinition>()},
      {node_segment, template_of<NodeSegment>()},
      {directory_segment, template_of<DirectorySegment>()},
      {segment_34, unnamed_segment(SegmentId{34})},
      {trace_segment, template_of<TraceSegment>()},
      {first_node_table, template_of<NodeTableEntry>()},
      {second_node_table, template_of<NodeTableEntry>()},
      {relay_segment, template_of<RelaySegment>()},
      {operator_segment, template_of<OperatorSegment>()},
      {queue_segment, template_of<QueueSegment>()},
      {segment_39, unnamed_segment(SegmentId{39})},
      {logger_segment, template_of<LoggerSegment>()},
      {netbios_segment, template_of<NetbiosSegment>()},
      {control_block_command, template_of<ControlBlockCommand>()},
      {message_routing_area, template_of<RoutingArea>()},
      {spool_request, template_of<SpoolRequest>()},
      {sql_status_count, template_of<U16>()},
      {stop_value, template_of<U16>()},
      {maintenance_request, template_of<MaintenanceRequest>()},
      {segment_42, unnamed_segment(SegmentId{42})},
      {network_management_segment, template_of<NetworkManagementSegment>()},
      {ui_definition_record, template_of<UiDefinitionRecord>()},
      {windowed_ui_segment, unnamed_segment(SegmentId::windowed_ui)},
      {list_request, template_of<ListRequest>()},
      {list_entry_head, template_of<ListEntryHead>()},
      {list_header, template_of<ListHeader>()},
  };
}

}  // namespace

// Collects the table in a local string first, since the layouts differ in length and the total is
// known only at the end. A failure up to the allocation returns its result and leaves the shared
// data as it was.
Result load_system_templates() {
  const auto templates = system_templates();
  // The map is sorted, so its last key is the highest number. With a highest number of 70 the
  // table has 71 entries, 0 to 70, and the gaps between are filled with the unused layout.
  const std::uint16_t count = templates.rbegin()->first + 1;
  // The table is dense, and the empty template is not valid.
  const Template unused = Template().add(DataType::octets, 1);
  std::string area;
  for (std::uint16_t number = 0; number < count; ++number) {
    const Template& layout = templates.contains(number) ? templates.at(number) : unused;
    // A copy, because the call below writes the computed sizes into it. No buffers are passed, as
    // only the sizes are wanted.
    TemplateOptions options = layout.options();
    if (const Result failure = QEL_GET_TBUF_SIZE(&options, Direction::decode, nullptr, nullptr))
      return failure;
    // Each entry is a head with the produced and consumed sizes, followed at once by the layout's
    // elements. Entries therefore differ in length, and their place cannot be had by multiplying
    // the number.
    area += as_text(bytes_of(SystemTemplate{options.produced, options.consumed}));
    area += as_text(std::as_bytes(layout.elements()));
  }

  // The size is that of the whole area, not of one SystemTemplate. After release() nothing here
  // would free the block, so no return may come between the check for null and give_to_node().
  SystemTemplate* block = allocate<SystemTemplate>(area.size()).release();
  if (!block) return rc::no_memory;
  QEL_MOVDATA(block, area.data(), area.size());
  give_to_node(block);
  // Set only when the block is filled and handed to the node, so that nobody can follow the
  // pointer to a table half copied.
  shared_data()->template_area = block;
  shared_data()->template_count = count;
  // Comes last, when the table's address and count are in place, and its result becomes that of
  // the whole load.
  return QEL_ISTA();
}

}  // namespace qel::system
