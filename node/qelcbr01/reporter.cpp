/*
 * Carries out one command as a print job: run() picks a route by the command's subject, the route
 * reads or walks blocks, and show() renders a wanted block into a Sheet that is added to the one
 * Report. Lists pass each block through count(), which keeps a tally for each kind, and end in
 * finish_list(), which prints the tallies on a summary page. The pointer kind_on_page_ links the
 * two: it decides when show() starts a page, and tells finish_list() whether anything was shown.
 * Neither it nor the tallies are cleared here, so a Reporter is meant for a single run().
 */
#include "node/qelcbr01/reporter.h"

#include "node/qelcbr01/descriptions.h"

namespace qel::reports {
namespace {

// Each layout has a number, which the heading of its pages shows. Those of a kind come in pairs, of which
// the first is for the configuration file.
namespace heading_code {
// The bases leave room for a pair for each kind: 1 to 50 holds 25 control blocks and 51 to 86
// holds 18 segments. One kind more would run into the numbers of the next group.
constexpr std::uint16_t first_control_block = 1, first_segment = 51, first_node_table = 87, resources = 92;
constexpr std::uint16_t block_summary = 93, segment_summary = 95, node_summary = 97, resource_summary = 99;

// live adds 0 or 1: a control block with code 3 gives 1 + 2 * 2 = 5 from the file and 6 from the
// running node. A code below the first of its class would land in another group's numbers.
std::uint16_t of(const KindEntry& kind, bool live) {
  switch (kind.kind_class) {
    case KindClass::control_block:
      return first_control_block + 2 * (kind.code - 1) + live;
    case KindClass::segment:
      return first_segment + 2 * (kind.code - first_segment_id) + live;
    case KindClass::node_table:
      return first_node_table + 2 * (kind.code - kind_code::first_node_table) + live;
    default:
      return resources;
  }
}
}  // namespace heading_code

// Shared by the column titles and the numbers beneath them in finish_list(), so that both move
// together.
constexpr std::uint16_t found_column = 44, reported_column = 62;

}  // namespace

// The source, spooler and printer are read from the command here, so its body must be filled in
// before the Reporter is made. texts and command are kept by reference and must outlive it.
Reporter::Reporter(const Resource& self, const ReportTexts& texts, Command& command)
    : texts_(texts),
      command_(command),
      report_(self.name(), "QELCBR", texts,
              {label::product, command.from_file() ? label::from_file : label::from_running_node,
               label::resources},
              {command.body().spooler, command.body().printer}) {}

Result Reporter::run() {
  switch (command_.subject()) {
    case Subject::block:
      return report_one(KindClass::control_block);
    case Subject::blocks:
      return report_all(KindClass::control_block, rc::no_block_to_update);
    case Subject::segment:
      return report_one(KindClass::segment);
    case Subject::segments:
      return report_all(KindClass::segment, reports::msg::no_segment_reported);
    case Subject::resource:
      return report_one(KindClass::directory);
    case Subject::resources:
      return report_resources();
    case Subject::first_table_entry:
    case Subject::second_table_entry:
      return report_one(KindClass::node_table);
    case Subject::first_table_entries:
    case Subject::second_table_entries:
      return report_all(KindClass::node_table, reports::msg::no_such_node_entry);
    default:
      return list_sorted();
  }
}

// The command must name a kind, as it is dereferenced at once. A block that can't be copied is
// reported as such even if its kind is also of the wrong class, because the class is tested
// second.
Result Reporter::report_one(KindClass expected) {
  const KindEntry& kind = *command_.kind();
  std::string block;
  if (const Result failure = command_.copy_named(block)) return failure;
  if (kind.kind_class != expected) return rc::command_not_for_kind;
  // For a node table in the file, the copied block serves just to give the key, and read_record()
  // then fills block with the entry. The key gets a string of its own because the block it was
  // taken from is overwritten by that read.
  if (expected == KindClass::node_table && command_.from_file()) {
    const std::string key(name_in(text_bytes(block), kind, UtilitySource::file));
    if (const Result failure = command_.read_record(kind, key, block)) return failure;
  }
  show(kind, text_bytes(block));
  return report_.finish();
}

Result Reporter::report_all(KindClass expected, Result when_none) {
  const KindEntry* given = command_.kind();
  if (given && given->kind_class != expected) return rc::command_not_for_kind;
  for (const KindEntry& kind : system::kind_table()) {
    // Kinds are compared by address, so command_.kind() has to point into the kind table. A size
    // of 0 for the command's source makes the loop pass over the kind.
    if (kind.kind_class != expected || (given && given != &kind) || kind.size(command_.body().source) == 0)
      continue;
    if (const Result failure = report_kind(kind)) return failure;
  }
  const std::uint16_t code = expected == KindClass::control_block ? heading_code::block_summary
                             : expected == KindClass::segment     ? heading_code::segment_summary
                                                                  : heading_code::node_summary;
  return finish_list(expected, code, when_none);
}

Result Reporter::report_kind(const KindEntry& kind) {
  const Visit visit = [&](ByteView block) {
    // Segments and node entries are not filtered, so their found and reported counts stay equal.
    const bool filtered = kind.kind_class == KindClass::control_block;
    return count(kind, !filtered || command_.passes_filter(name_in(block, kind, command_.body().source)),
                 kind, block);
  };
  // Node tables in the file are reached by key: the directory is read first, then each record. The
  // records go through the same visit as walked blocks, so the counting is the same for both
  // sources.
  if (kind.kind_class != KindClass::node_table || !command_.from_file()) return command_.walk(kind, visit);

  std::vector<FileDirectoryEntry> entries;
  if (const Result failure = command_.read_directory(kind, entries)) return failure;
  for (const FileDirectoryEntry& entry : entries) {
    std::string block;
    if (const Result failure = command_.read_record(kind, entry.key.view(), block)) return failure;
    if (const Result failure = visit(text_bytes(block))) return failure;
  }
  return rc::ok;
}

Result Reporter::report_resources() {
  const KindEntry& directory = *system::find_kind(kind_code::directory);
  // Naming the directory itself means no restriction, the same as naming no kind. Any other kind
  // must be a control block.
  const KindEntry* only = command_.kind() == &directory ? nullptr : command_.kind();
  if (only && only->kind_class != KindClass::control_block) return rc::command_not_for_kind;
  if (command_.from_file()) return rc::source_not_allowed;
  const Result result = command_.walk(directory, [&](ByteView block) {
    const DirectoryEntry& entry = *record_in<DirectoryEntry>(block);
    // Entries without a layout are left out before counting, so they don't appear even as found.
    // The dereference of own below relies on each kind with a layout being in the kind table.
    if (!layout_of(entry.kind)) return rc::ok;
    const KindEntry* own = system::find_kind(static_cast<std::uint16_t>(entry.kind.get()));
    // An entry is counted under the kind it stands for but shown with the directory's layout.
    // Entries ruled out by kind or filter still count as found: 3 of the chosen kind among 10 give
    // 10 found and at most 3 reported.
    return count(*own, (!only || only == own) && command_.passes_filter(entry.name.view()), directory, block);
  });
  return result != rc::ok
             ? result
             : finish_list(KindClass::control_block, heading_code::resource_summary, rc::no_further_entry);
}

Result Reporter::count(const KindEntry& counted_as, bool wanted, const KindEntry& kind, ByteView block) {
  Tally& tally = tallies_[counted_as.code];
  ++tally.found;
  tally.reported += wanted;
  return wanted ? show(kind, block) : rc::ok;
}

void Reporter::begin_page(std::uint16_t title, std::uint16_t heading_code) {
  report_.set_title(title);
  report_.set_heading_code(heading_code);
  report_.new_page();
}

Result Reporter::show(const KindEntry& kind, ByteView block) {
  const ControlBlockCommand& body = command_.body();
  const bool live = !command_.from_file();
  Sheet sheet(texts_, live);
  // Blocks of the same kind that follow each other share a page, parted by a separator. A resource
  // list passes the directory as kind for each entry, so it runs on without a new page for each
  // kind of resource.
  if (kind_on_page_ == &kind) {
    sheet.section(label::separator);
  } else {
    begin_page(label::titles[index_of(kind)], heading_code::of(kind, live));
    kind_on_page_ = &kind;
  }
  sheet.heading(label::general_section);
  if (kind.kind_class != KindClass::segment) sheet.text(label::name, name_in(block, kind, body.source));
  if (!live) sheet.text(label::file, command_.file());

  switch (kind.kind_class) {
    case KindClass::control_block:
      if (live && Kind(kind.code) == Kind::line) {
        sheet.field(label::from_report_task, body.from_report_task)
            .field(label::report_task, body.report_task);
      }
      describe_control_block(sheet, Kind(kind.code), block);
      break;
    case KindClass::segment:
      describe_segment(sheet, SegmentId(kind.code), block);
      break;
    case KindClass::node_table:
      describe_node_entry(sheet, *record_in<NodeTableEntry>(block));
      break;
    case KindClass::directory:
      // A resource list has dropped entries without a layout by now, but report_one() has not;
      // such an entry gets just the heading and its name.
      if (const auto& entry = *record_in<DirectoryEntry>(block); layout_of(entry.kind)) {
        describe_resource(sheet, entry, body.from_report_task == 0);
      }
      break;
  }
  return report_.add(sheet.layout());
}

Result Reporter::finish_list(KindClass kind_class, std::uint16_t heading_code, Result when_none) {
  // This tests what was shown, not what was found: 12 blocks of which none passes the filter
  // return when_none, with no summary page and no finish().
  if (!kind_on_page_) return when_none;
  Layout summary;
  const auto add_row = [&summary](std::uint16_t title, Tally tally) {
    summary.label(title).number(label::found_count, tally.found, found_column);
    summary.number(label::reported_count, tally.reported, reported_column).end_line();
  };
  summary.line(label::summary_section).end_line();
  summary.label(label::found_column, found_column).label(label::reported_column, reported_column).end_line();
  Tally total;
  // Going through the kind table rather than the tallies gives each kind of the class a row, with
  // zeros where nothing was counted, and keeps the rows in table order.
  for (const KindEntry& kind : system::kind_table()) {
    if (kind.kind_class != kind_class) continue;
    const Tally tally = tallies_[kind.code];
    add_row(label::titles[index_of(kind)], tally);
    total = {total.found + tally.found, total.reported + tally.reported};
  }
  summary.end_line();
  add_row(label::totals, total);
  summary.end_line();

  begin_page(label::summary, heading_code);
  report_.add(summary);
  return report_.finish();
}

}  // namespace qel::reports
