#include "queues/qelfsu00/reports.h"

#include "qel/common.h"
#include "qel/report.h"

namespace qel::queues {
namespace {

namespace text = report;
constexpr std::uint16_t lock_headings[2][3] = {
    {text::lock_heading_1, text::lock_heading_2, text::lock_heading_3},
    {text::lock_heading_4, text::lock_heading_5, text::lock_heading_6}};
// In the order of the counter panel's fields.
constexpr std::uint16_t counters[] = {text::opens,
                                      text::closes,
                                      text::open_entry_clears,
                                      text::lock_releases,
                                      text::reads,
                                      text::rewrites,
                                      text::adds,
                                      text::deletes,
                                      text::next_reads,
                                      text::control_reads,
                                      text::control_writes,
                                      text::directory_reads,
                                      text::free_slot_reads,
                                      text::lock_table_reads,
                                      text::creates,
                                      text::lock_refusals,
                                      text::copies,
                                      text::empties};

struct Form {
  std::uint16_t number, title;
  Result printed;
};
constexpr Form lock_form{1, text::lock_title, msg::file_locks_printed};
constexpr Form counter_form{2, text::counter_title, msg::file_counters_printed};
constexpr Form space_form{3, text::space_title, msg::file_space_printed};

const ReportTexts& texts() {
  static const ReportTexts loaded(make_path(locate_segment<NodeSegment>()->directory.view(), "QELFSU01.MSG"),
                                  text::count);
  return loaded;
}

// Of a panel that names the file, and the spool resource and printer to print on.
Result print(const Resource& self, const Form& form, const auto& panel, const Layout& body) {
  Report report(self.name(), "QELFSR", texts(), {text::first_heading, text::second_heading, form.title},
                {panel.SPOOLRSN, panel.PRNTRSNM});
  report.set_heading_code(form.number);
  report.add(Layout().line(text::file, panel.FILENAME.view()).line(text::node, panel.FILENODE.view()));
  report.add(body);
  const Result result = report.finish();
  if (result == rc::ok) return form.printed;
  self.log(op::none, result, {.destination = panel.PRNTRSNM.view()});
  return result;
}

}  // namespace

Result print_report(const Resource& self, const LockPanel& panel) {
  constexpr std::uint16_t heading_columns[] = {2, 22, 42}, number_column = 2, key_column = 20,
                          holder_column = 40;
  Layout body;
  for (const auto& line : lock_headings) {
    for (std::size_t i = 0; i < std::size(line); ++i) body.label(line[i], heading_columns[i]);
    body.end_line();
  }
  for (std::size_t row = 0; row < lock_rows; ++row) {
    body.value(panel.RECNUMS[row].view(), number_column)
        .value(panel.RECKEYS[row].view(), key_column)
        .value(panel.HOLDERS[row].view(), holder_column)
        .end_line();
  }
  return print(self, lock_form, panel, body);
}

Result print_report(const Resource& self, const CounterPanel& panel) {
  constexpr std::uint16_t count_column = 35;
  Layout body;
  body.label(text::operation).label(text::times, count_column).end_line();
  for (std::size_t i = 0; i < std::size(counter_fields); ++i) {
    body.label(counters[i]).value((panel.*counter_fields[i]).view(), count_column).end_line();
  }
  return print(self, counter_form, panel, body);
}

Result print_report(const Resource& self, const SpacePanel& panel) {
  const FileProperty* organisation =
      find_property(file_organisations, &FileProperty::letter, panel.ORGANIS[0]);
  // A log file is described like a trace file.
  const FileProperty* kind =
      find_property(file_kinds, &FileProperty::letter, panel.KIND[0] == 'L' ? 'T' : panel.KIND[0]);
  if (!organisation) return msg::bad_file_organisation;
  if (!kind) return msg::bad_file_kind;

  constexpr std::uint16_t number_column = 12, size_column = 44;
  Layout body;
  body.line(text::slots, panel.SLOTS.view())
      .line(text::in_use, panel.INUSE.view())
      .line(text::used_bytes, panel.USEDBYTE.view())
      .line(text::total_bytes, panel.ALLBYTES.view())
      .line(text::largest_record, panel.LARGEST.view())
      .line(text::fifth_value, panel.USERVAL.view())
      .line(text::organisation, texts()[organisation->text])
      .line(text::kind, texts()[kind->text]);
  body.label(text::free_run, number_column).label(text::free_run, size_column).end_line();
  body.label(text::run_number, number_column).label(text::run_size, size_column).end_line();
  for (std::size_t row = 0; row < free_run_rows && (row == 0 || panel.RUNNUMS[row] != 0); ++row) {
    body.value(figure<5>(panel.RUNNUMS[row]).view(), number_column)
        .value(panel.RUNSIZES[row].view(), size_column)
        .end_line();
  }
  return print(self, space_form, panel, body);
}

}  // namespace qel::queues
