// The descriptions of the node information segments and of node-table entries.
#include "node/qelcbr01/descriptions.h"

namespace qel::reports {
namespace {

// describe_one_of() picks among these overloads by segment type, so a new segment needs an
// overload here as well as a place in the list in describe_segment(). Each call ends its own line,
// which makes the order of the calls the order on the page. A member of type Far gets a line just
// on a live sheet.
void describe(Sheet& sheet, const NodeSegment& node) {
  sheet.field(label::name, node.name)
      .class_letter(label::node_type, node.node_type)
      .field(label::state, node.state);
  sheet.field(label::group_node, node.group_node).field(label::top_node, node.top_node);
  sheet.field(label::master_node, node.master_node).field(label::subsystem_node, node.subsystem_node);
  sheet.field(label::coprocessor_node, node.coprocessor_node).field(label::other_node, node.other_node);
  sheet.field(label::directory, node.directory).field(label::printer, node.default_printer);
  sheet.field(label::spooler, node.default_spooler).field(label::end_cause, node.end_cause);
  // A flag gets its line whether it is set or clear; the value text tells which.
  sheet.flag(label::security, node.head.flags.has(NodeFlag::security))
      .flag(label::no_logo, node.head.flags.has(NodeFlag::no_logo));
}

void describe(Sheet& sheet, const DirectorySegment& directory) {
  sheet.field(label::chain, directory.first_block);
}

void describe(Sheet& sheet, const TraceSegment& trace) {
  sheet.field(label::destination, trace.destination).field(label::longest_record, trace.longest_record);
  // The files share one label, so their order on the page is all that tells them apart.
  for (const auto& file : trace.files) sheet.field(label::trace_file, file);
  sheet.field(label::current_file, trace.current_file)
      .field(label::warning_percentage, trace.warning_percentage);
  sheet.field(label::printer, trace.printer).field(label::print_length, trace.print_length);
  sheet.flag(label::recording, trace.head.flags.has(TraceFlag::recording));
  sheet.flag(label::printing, trace.head.flags.has(TraceFlag::printing));
}

void describe(Sheet& sheet, const RelaySegment& relay) {
  // Both tables use the same chain label. Each chain line must therefore stay directly behind the
  // line of its own file, or a reader can't tell which table it belongs to.
  sheet.field(label::first_table_file, relay.table_files[0]).field(label::chain, relay.tables[0]);
  sheet.field(label::second_table_file, relay.table_files[1]).field(label::chain, relay.tables[1]);
  // This flag is read from the segment's flags member, where the node, trace and logger segments
  // use head.flags.
  sheet.flag(label::relaying, relay.flags.has(RelayFlag::relaying));
}

void describe(Sheet& sheet, const OperatorSegment& segment) {
  sheet.field(label::directory, segment.dialog_directory)
      .field(label::panel_directory, segment.panel_directory);
  for (const NodeName& node : segment.definition_nodes) sheet.field(label::definition_node, node);
  sheet.field(label::view, segment.home_view).field(label::logon_panel, segment.logon_panel);
}

void describe(Sheet& sheet, const QueueSegment& queues) {
  sheet.field(label::directory, queues.primary_directory)
      .field(label::alternate_directory, queues.alternate_directory);
  sheet.field(label::definition_file, queues.definition_file);
}

void describe(Sheet& sheet, const LoggerSegment& logger) {
  sheet.field(label::log_file, logger.log_file).field(label::slots, logger.slots);
  sheet.field(label::message_file, logger.message_file).field(label::insert_file, logger.insert_file);
  sheet.field(label::operation_file, logger.operation_file).field(label::remote_logger, logger.remote_logger);
  // Both levels are single letters that class_letter() turns into words; a letter it doesn't know
  // gets the text for other classes.
  sheet.class_letter(label::log_level, logger.log_level).class_letter(label::print_level, logger.print_level);
  sheet.field(label::printer, logger.printer)
      .flag(label::printing, logger.head.flags.has(LoggerFlag::printing));
}

void describe(Sheet& sheet, const NetbiosSegment& netbios) { sheet.field(label::sessions, netbios.counter); }

void describe(Sheet& sheet, const NetworkManagementSegment& segment) {
  sheet.class_letter(label::forwarding_level, segment.forwarding_level)
      .field(label::network_name, segment.network_name);
  for (const RESNAME& destination : segment.destinations) sheet.field(label::destination, destination);
  sheet.field(label::filter_table, segment.filter_table)
      .field(label::definition_table, segment.definition_table);
  sheet.field(label::request_queue, segment.request_queue).field(label::held_queue, segment.held_queue);
  sheet.field(label::retry_limit, segment.retry_limit).field(label::retry_delay, segment.retry_delay);
}

void describe(Sheet& sheet, const WindowedUiSegment& segment) {
  // The directory is taken from the first element of files alone.
  sheet.field(label::directory, segment.files[0].directory)
      .field(label::alert_indication, segment.alert_indication);
  sheet.field(label::alert_pop_up, segment.alert_pop_up);
}

// The fold compares id with the segment_id of each type and describes the block as the type that
// matches. The ids must differ, or one block would be described twice. An id that matches none
// adds nothing, and void() is there to give both branches the same type.
template <class... Segment>
void describe_one_of(Sheet& sheet, SegmentId id, ByteView block) {
  ((id == Segment::segment_id ? describe(sheet, *record_in<Segment>(block)) : void()), ...);
}

}  // namespace

void describe_segment(Sheet& sheet, SegmentId id, ByteView block) {
  // The number comes first and stands in for the name, which show() leaves out for segments. It
  // also identifies a segment that describe_one_of() has no type for.
  sheet.number(label::segment, static_cast<std::uint32_t>(id));
  describe_one_of<NodeSegment, DirectorySegment, TraceSegment, RelaySegment, OperatorSegment, QueueSegment,
                  LoggerSegment, NetbiosSegment, NetworkManagementSegment, WindowedUiSegment>(sheet, id,
                                                                                              block);
  // The flag word is wanted as a plain number, so the head is read with NoFlag whatever flag type
  // the segment has. This holds as long as each segment begins with its head.
  sheet.number(label::flag_word, record_in<SegmentHead<NoFlag>>(block)->flags.word());
}

void describe_node_entry(Sheet& sheet, const NodeTableEntry& entry) {
  sheet.field(label::state, entry.state);
  // Prints the bytes as 16-bit values, one to a line; 8 bytes would give 4 lines, from offsets 0,
  // 2, 4 and 6. The size must stay even, or the last step would read a U16 where one byte is left.
  for (std::size_t at = 0; at < sizeof entry.reserved_8; at += sizeof(U16)) {
    sheet.field(label::entry_value, *record_in<U16>(bytes_of(entry.reserved_8).subspan(at)));
  }
  sheet.section(label::flag_section);
  // The labels stand for bits 0 to 3, lowest first, since bit moves on after each use. A flag word
  // of 6 (binary 0110) shows the second and third as set. Reordering the list would attach labels
  // to the wrong bits, and higher bits get no line.
  for (unsigned bit = 0; const std::uint16_t name :
                         {label::node_flag_0, label::node_flag_1, label::eligible, label::node_flag_3}) {
    sheet.flag(name, (entry.flags.word() >> bit++ & 1) != 0);
  }
}

}  // namespace qel::reports
