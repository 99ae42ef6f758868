#include "queues/qelfsu00/reports.h"

#include "qel/common.h"
#include "qel/report.h"

namespace qel::queues {
namespace {

// The texts of QELFSU01.MSG.
namespace text {
constexpr std::uint16_t count = 62;
constexpr std::uint16_t lock_title = 8, counter_title = 9, space_title = 10;
constexpr std::uint16_t file = 11, node = 12;
constexpr std::uint16_t lock_headings[2][3] = {{13, 14, 15}, {16, 17, 18}};
constexpr std::uint16_t counters[] = {19, 20, 34, 30, 23, 24, 26, 27, 25, 21, 22, 31, 32, 28, 35, 29, 33, 36};
constexpr std::uint16_t largest_record = 37, slots = 38, in_use = 39, used_bytes = 40, organisation = 41;
constexpr std::uint16_t total_bytes = 42, kind = 43, fifth_value = 44;
constexpr std::uint16_t free_run = 45, run_number = 46, run_size = 47;
constexpr std::uint16_t operation = 49, times = 50;
constexpr std::uint16_t first_heading = 51, second_heading = 52;
}  // namespace text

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
  for (const auto& line : text::lock_headings) {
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
    body.label(text::counters[i]).value((panel.*counter_fields[i]).view(), count_column).end_line();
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
