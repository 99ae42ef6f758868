// The sections that set fields of the information segments, and those for node tables and record files.
#include <algorithm>

#include "platform/files/file.h"
#include "runtime/system/configuration/configuration.h"
#include "tools/qel/sections/sections.h"

namespace qel::tool {
namespace {

// The letters accepted for log_level, print_level and forwarding_level.
constexpr std::string_view levels = "EWIN";
constexpr std::string_view capitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Node tables are numbered from here, while the code indexes them from 0: table 70 is index 0 and
// table 71 is index 1.
constexpr std::uint16_t first_node_table = 70;

// A key that is absent leaves the field as it is, so a section can change one node name without
// repeating the others.
void set_node(const Table& table, std::string_view key, NodeName& field) {
  if (table.has(key)) field = read_node_name(table, key);
}

// A view of the field itself, not a copy: what set_directory() writes through it lands in the
// segment.
std::span<char> characters(Text<32>& field) { return {field.data(), field.size()}; }

}  // namespace

void read_node(const Table& table, Plan& plan) {
  // The function changes the segment in place and holds the table by reference, so the table must
  // exist for as long as the function may be called.
  change_segment<NodeSegment>(plan, [&table](NodeSegment& node) {
    set_node(table, "group_node", node.group_node);
    set_node(table, "top_node", node.top_node);
    set_node(table, "master_node", node.master_node);
    set_node(table, "subsystem_node", node.subsystem_node);
    set_letter(table, "type", capitals, node.node_type);
    set_name(table, "default_printer", node.default_printer);
    set_name(table, "default_spooler", node.default_spooler);
    set_flag(table, "security", node.head.flags, NodeFlag::security);
    set_flag(table, "no_logo", node.head.flags, NodeFlag::no_logo);
  });
}

void read_relay(const Table& table, Plan& plan) {
  change_segment<RelaySegment>(
      plan, [&table](RelaySegment& relay) { set_flag(table, "relaying", relay.flags, RelayFlag::relaying); });
}

void read_operator(const Table& table, Plan& plan) {
  change_segment<OperatorSegment>(plan, [&table](OperatorSegment& segment) {
    set_directory(table, "dialog_directory", characters(segment.dialog_directory));
    set_directory(table, "panel_directory", characters(segment.panel_directory));
    set_text(table, "home_view", segment.home_view);
    set_text(table, "logon_panel", segment.logon_panel);
    // No list leaves the present nodes alone; otherwise all four must be named, so old and new
    // nodes are never mixed.
    const std::vector<std::string> nodes = table.texts("definition_nodes");
    if (!nodes.empty() && nodes.size() != std::size(segment.definition_nodes))
      table.fail("definition_nodes", "must name four nodes");
    // The "X" only completes a resource name, from which node_part() then takes the node in the
    // form that the segment stores.
    for (std::size_t i = 0; i < nodes.size(); ++i)
      segment.definition_nodes[i] = node_part(make_name("X", nodes[i]));
  });
}

void read_queue_settings(const Table& table, Plan& plan) {
  change_segment<QueueSegment>(plan, [&table](QueueSegment& segment) {
    set_directory(table, "primary_directory", characters(segment.primary_directory));
    set_directory(table, "alternate_directory", characters(segment.alternate_directory));
    set_text(table, "definition_file", segment.definition_file);
  });
}

void read_logger(const Table& table, Plan& plan) {
  change_segment<LoggerSegment>(plan, [&table](LoggerSegment& logger) {
    set_text(table, "log_file", logger.log_file);
    set_text(table, "insert_file", logger.insert_file);
    set_text(table, "message_file", logger.message_file);
    set_text(table, "operation_file", logger.operation_file);
    set_letter(table, "log_level", levels, logger.log_level);
    set_letter(table, "print_level", levels, logger.print_level);
    set_flag(table, "printing", logger.head.flags, LoggerFlag::printing);
    set_name(table, "printer", logger.printer);
    set_name(table, "remote_logger", logger.remote_logger);
    set_word(table, "slots", logger.slots);
  });
}

void read_trace(const Table& table, Plan& plan) {
  change_segment<TraceSegment>(plan, [&table](TraceSegment& trace) {
    constexpr int whole = 100;
    set_flag(table, "recording", trace.head.flags, TraceFlag::recording);
    set_flag(table, "printing", trace.head.flags, TraceFlag::printing);
    set_name(table, "printer", trace.printer);
    set_node(table, "destination", trace.destination);
    // The present value serves as the default, so a missing key writes back what was there. The
    // same holds for the two settings after it.
    trace.print_length = table.number("print_length", 0, UINT16_MAX, trace.print_length);
    trace.longest_record = table.number("longest_record", 0, UINT16_MAX, trace.longest_record);
    trace.warning_percentage = table.number("warning_percentage", 0, whole, trace.warning_percentage);
    const std::vector<std::string> files = table.texts("files");
    // Measured against the first entry, which stands for both, since the elements of an array have
    // one type.
    const auto fits = [&trace](const std::string& name) { return name.size() <= trace.files[0].size(); };
    // Leaves the function, so any setting added after this line would be skipped whenever no files
    // are given.
    if (files.empty()) return;
    // The count is checked before the copy below, which would run past the array with a longer
    // list.
    if (files.size() != std::size(trace.files) || !std::ranges::all_of(files, fits)) {
      table.fail("files", "must name two files, with at most 12 characters each");
    }
    std::ranges::copy(files, trace.files);
  });
}

// The two destinations have keys of their own instead of a list, so either can be changed without
// the other.
void read_network_management(const Table& table, Plan& plan) {
  change_segment<NetworkManagementSegment>(plan, [&table](NetworkManagementSegment& segment) {
    set_letter(table, "forwarding_level", levels, segment.forwarding_level);
    set_name(table, "first_destination", segment.destinations[0]);
    set_name(table, "second_destination", segment.destinations[1]);
    set_word(table, "retry_limit", segment.retry_limit);
    set_word(table, "retry_delay", segment.retry_delay);
    set_name(table, "filter_table", segment.filter_table);
    set_name(table, "definition_table", segment.definition_table);
    set_name(table, "request_queue", segment.request_queue);
    set_name(table, "held_queue", segment.held_queue);
    set_text(table, "network_name", segment.network_name);
  });
}

// A file written as a directory and a name, "C:\\PANELS\\ALERTS.PAN"; one without a directory lies where
// the program looks for it.
UiFile read_ui_file(const Table& table, std::string_view key, const std::string& path) {
  const std::size_t end = path.rfind('\\') + 1;
  UiFile file{"", ""};
  // The directory is counted with its closing backslash, so 31 characters are left for the rest.
  // The last test refuses an empty path and one that ends in a backslash, as neither names a file.
  if (end > file.directory.size() || path.size() - end > file.name.size() || path.size() == end)
    table.fail(key, "must name files of at most 12 characters in directories of at most 32");
  file.directory = path.substr(0, end);
  file.name = path.substr(end);
  return file;
}

void read_windows(const Table& table, Plan& plan) {
  change_segment<WindowedUiSegment>(plan, [&table](WindowedUiSegment& segment) {
    // Tests for the key first, so that a missing one keeps the present setting instead of turning
    // it off.
    if (table.has("alert_indication")) segment.alert_indication = table.flag("alert_indication") ? 1 : 0;
    if (table.has("alert_pop_up")) segment.alert_pop_up = table.flag("alert_pop_up") ? 1 : 0;
    // Here the presence of the key counts: an empty list blanks all entries, whereas in
    // read_trace() an empty list changes nothing.
    if (!table.has("files")) return;
    const std::vector<std::string> files = table.texts("files");
    if (files.size() > std::size(segment.files)) table.fail("files", "names at most three files");
    // Runs over the whole array and not just the list, so names from an earlier setting do not
    // linger. One file given means entry 0 is set and the rest are blank.
    for (std::size_t i = 0; i < std::size(segment.files); ++i)
      segment.files[i] = i < files.size() ? read_ui_file(table, "files", files[i]) : UiFile{"", ""};
  });
}

void read_node_table_entry(const Table& table, Plan& plan) {
  // Only 70 and 71 are accepted, which keeps the index that the step derives from it at 0 or 1.
  const auto number =
      static_cast<std::uint16_t>(table.number("table", first_node_table, first_node_table + 1));
  NodeTableEntry entry{.name = read_node_name(table, "node")};
  entry.flags.set(NodeTableFlag::eligible, table.flag("eligible", true));
  if (table.flag("skip")) entry.state = NodeTableEntry::state_skip;
  // Writes the entry to the table's file first and then to the table in use. The undo is
  // registered between the two, so a failure of the second part can still take back the first.
  plan.steps.push_back([number, entry](Undo& undo) {
    const std::size_t index = number - first_node_table;
    // Looked up when the step runs, so it is the file name that the segment holds at that time.
    const std::string name(locate_segment<RelaySegment>()->table_files[index].view());
    system::RecordStore file;
    system::require(file.open(name), name);
    StoredRecord before{.key = entry.name.view()};
    // Has to be read before the put, which replaces the record under the same key; undoing needs
    // the old one.
    const bool existed = file.read(before) == rc::ok;
    system::require(file.put({0, entry.name.view(), number, std::string(as_text(bytes_of(entry)))}), name);
    // Opens the file anew, because the store used by the step is gone by then. File and table in
    // use are put back alike: the old entry returns if there was one, otherwise the new one is
    // removed.
    undo.add([index, name, entry, before, existed] {
      system::RecordStore file;
      system::require(file.open(name), name);
      system::require(existed ? file.put(before) : file.remove(before), name);
      if (existed) {
        system::require(system::enter_in_node_table(index, before.as<NodeTableEntry>()), name);
      } else {
        system::remove_from_node_table(index, entry.name);
      }
    });
    system::require(system::enter_in_node_table(index, entry), name);
  });
}

// A file that exists is left as it is.
void read_record_file(const Table& table, Plan& plan) {
  const std::string name = table.text("name", 32);
  // Both numbers are limited to 1 to 65535, so the casts keep their values.
  const system::FileShape shape{static_cast<std::uint16_t>(table.number("slots", 1, UINT16_MAX)),
                                static_cast<std::uint16_t>(table.number("largest_record", 1, UINT16_MAX)),
                                FileKind(table.word("kind", 0)), table.word("organisation", 1)};
  plan.steps.push_back([name, shape](Undo& undo) {
    const Result result = system::RecordStore::create(name, shape);
    // Returns before the undo is registered, so that undoing cannot remove a file that was there
    // already. Its shape is not compared with the one asked for.
    if (result == rc::file_exists) return;
    system::require(result, name);
    // Reached only when this step has created the file. The name is captured by value because the
    // undo may run after the step has ended.
    undo.add([name] {
      if (!platform::remove_file(name)) throw std::runtime_error("Cannot remove " + name + ".");
    });
  });
}

}  // namespace qel::tool
