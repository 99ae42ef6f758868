// The sorted listings of a configuration file: a line for each record of one kind.
#include <algorithm>

#include "node/qelcbr01/labels.h"
#include "node/qelcbr01/reporter.h"
#include "qel/nls.h"

namespace qel::reports {
namespace {

// Rows 0, 49, 98 and so on each begin a new page.
constexpr std::size_t rows_per_page = 49;
constexpr std::uint16_t program_heading_code = 83, node_heading_code = 85;

struct Row {
  RESNAME name;
  // In the order of the columns, and of the commands that sort by them. Only nodes have the last.
  std::uint16_t values[3];
};

// Has the order of Row::values and of the subjects from by_number on; all three must change
// together.
constexpr struct {
  std::uint16_t heading, heading_column, column;
} columns[] = {{label::number_column, 26, 28}, {label::length_column, 44, 46}, {label::state_column, 62, 64}};

void sort(std::vector<Row>& rows, Subject subject) {
  std::ranges::stable_sort(rows, [subject](const Row& a, const Row& b) {
    // Names go by the collation of QEL_NCMP, not by byte values.
    if (subject == Subject::by_name)
      return QEL_NCMP(a.name.data(), 0, b.name.data(), 0, RESNAME::size(), Comparison::collation) < 0;
    // by_length is 17 and by_number 16, so it sorts by values[1]. Equal values keep the order of
    // the file, as the sort is stable.
    const int column = static_cast<int>(subject) - static_cast<int>(Subject::by_number);
    return a.values[column] < b.values[column];
  });
}

}  // namespace

Result Reporter::list_sorted() {
  const KindEntry& kind = *command_.kind();
  const bool nodes = kind.kind_class == KindClass::node_table;
  if (!nodes && Kind(kind.code) != Kind::program) return rc::command_not_for_kind;
  if (!command_.from_file()) return rc::source_not_allowed;

  std::vector<FileDirectoryEntry> entries;
  if (const Result failure = command_.read_directory(kind, entries)) return failure;
  std::vector<Row> rows;
  // Programs are listed from the file's directory alone, and only they are filtered. For nodes
  // each record is read too, and one failed read ends the listing.
  for (const FileDirectoryEntry& entry : entries) {
    std::string block;
    if (const Result failure = nodes ? command_.read_record(kind, entry.key.view(), block) : rc::ok)
      return failure;
    // A program's state is 0 here, so sorting programs by state leaves them in the order of the
    // file.
    const U16 state = nodes ? record_in<NodeTableEntry>(text_bytes(block))->state : U16();
    if (nodes || command_.passes_filter(entry.key.view()))
      rows.push_back({entry.key.view(), {entry.number, entry.length, state}});
  }
  if (rows.empty()) return nodes ? reports::msg::no_such_node_entry : rc::block_missing;
  sort(rows, command_.subject());

  // `!nodes` counts as 1 for programs, which leaves them two columns; nodes get all three.
  const auto shown = std::span(columns).first(std::size(columns) - !nodes);
  for (std::size_t index = 0; index < rows.size(); ++index) {
    Layout lines;
    // The headings go into the same Layout as the page's first row and are added to the report
    // together with it.
    if (index % rows_per_page == 0) {
      begin_page(nodes ? label::node_listing : label::program_listing,
                 nodes ? node_heading_code : program_heading_code);
      lines.end_line().label(nodes ? label::node_column : label::program_column);
      for (const auto& column : shown) lines.label(column.heading, column.heading_column);
      lines.end_line();
      for (const auto& column : shown) lines.label(label::column_rule, column.heading_column);
      lines.end_line();
    }
    lines.value(rows[index].name.view(), Layout::margin);
    for (std::size_t i = 0; i < shown.size(); ++i)
      lines.number(label::listed_number, rows[index].values[i], shown[i].column);
    report_.add(lines.end_line());
  }
  return report_.finish();
}

}  // namespace qel::reports
