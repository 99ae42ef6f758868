/*
 * Keeps the table of all kinds that the control block service knows and converts or copies their
 * records. The table is built on first use and never changed, so pointers and indexes into it stay
 * valid. Looking up a code gives the sizes and template numbers that the callers use to convert
 * records.
 */
#include "runtime/system/control_blocks/kinds.h"

#include <algorithm>
#include <vector>

#include "qel/core.h"

namespace qel::system {
namespace {

using namespace system_template;

// By segment id from the first.
constexpr std::uint16_t segment_templates[] = {
    node_segment,        directory_segment, segment_34,    trace_segment,
    relay_segment,       operator_segment,  queue_segment, segment_39,
    logger_segment,      netbios_segment,   segment_42,    network_management_segment,
    windowed_ui_segment,
};
// The position is the code less first_node_table, so the order must follow the codes.
constexpr std::uint16_t node_table_templates[] = {first_node_table, second_node_table};

std::vector<KindEntry> make_table() {
  std::vector<KindEntry> table{{kind_code::directory, KindClass::directory, sizeof(DirectoryEntry), 0,
                                directory_entry, directory_entry}};
  // The codes from Kind::line are taken until one has no traits, so a gap in them would end the
  // list early.
  for (auto code = static_cast<std::uint16_t>(Kind::line); const KindTraits* kind = traits_of(Kind(code));
       ++code) {
    table.push_back({code, KindClass::control_block, kind->layout.live_size, kind->layout.file_size,
                     kind->live_template, kind->file_template});
  }
  for (std::uint16_t code = first_segment_id; const std::uint16_t number : segment_templates) {
    // Sizes and templates are matched by position alone; both lists must keep the order of the
    // segment ids.
    const std::size_t size = segment_sizes[code - first_segment_id];
    table.push_back({code++, KindClass::segment, size, size, number, number});
  }
  for (std::uint16_t code = kind_code::first_node_table; const std::uint16_t number : node_table_templates) {
    table.push_back(
        {code++, KindClass::node_table, sizeof(NodeTableEntry), sizeof(NodeTableEntry), number, number});
  }
  return table;
}

}  // namespace

std::span<const KindEntry> kind_table() {
  static const std::vector<KindEntry> table = make_table();
  return table;
}

const KindEntry* find_kind(std::uint16_t code) {
  const auto found = std::ranges::find(kind_table(), code, &KindEntry::code);
  return found != kind_table().end() ? &*found : nullptr;
}

// The index is 0 for an unknown code, which is also the place of the directory kind, so the result
// has to be looked at first. With kind_without_data the index is valid, but the segment could not
// be located.
std::int16_t CBR_MAP_KIND(std::uint16_t code, std::size_t& index) {
  const KindEntry* kind = find_kind(code);
  index = kind ? kind - kind_table().data() : 0;
  if (!kind) return kind_not_known;
  void* segment = nullptr;
  return kind->kind_class == KindClass::segment && QEL_LOCNIB_SEG(SegmentId(code), &segment) != rc::ok
             ? kind_without_data
             : 0;
}

Result CBR_CHECK_REQ(const ControlBlockCommand& command) {
  if (command.command < UtilityCommand::define || command.command > UtilityCommand::redefine)
    return rc::unknown_command;
  // The filter matters only for reports; other commands pass with whatever it holds.
  const bool has_filter = command.filter >= NameFilter::applications && command.filter <= NameFilter::all;
  return is_report(command.command) && !has_filter ? rc::bad_name_filter : rc::ok;
}

Result convert_record(ByteSpan record, std::uint16_t template_number, Direction direction) {
  const SystemTemplate* layout = nullptr;
  if (const Result failure = QEL_GSTP(template_number, &layout)) return failure;
  if (record.size() < layout->internal_size) return rc::bad_argument;
  // The input is copied because the result is written over the record. Only the layout's size is
  // converted: of 100 bytes with a layout of 80, the last 20 are not handed over.
  std::vector<std::byte> source(record.begin(), record.begin() + layout->internal_size);
  TemplateOptions options{.elements = layout->elements()};
  return direction == Direction::encode ? QEL_ENCODE(&options, source.data(), record.data(), source.size())
                                        : QEL_DECODE(&options, source.data(), record.data(), source.size());
}

std::string copy_live_record(DirectoryEntry& entry) {
  const KindLayout& layout = *layout_of(entry.kind);
  const Locked lock(entry.lock);
  // Tested under the lock, so that the record cannot go away between the test and the copy.
  if (!entry.record) return {};
  std::string copy(entry.live<char>(), layout.live_size);
  const ByteSpan record = std::as_writable_bytes(std::span(copy));
  *record_in<Flags<Status>>(record.subspan(layout.live_status)) = entry.status.get();
  // The status comes from the entry, and the password is blanked in the copy only; the live record
  // keeps its own.
  if (entry.kind == Kind::network_name) record_in<NetworkNameRecord>(record)->password = {};
  return copy;
}

}  // namespace qel::system
