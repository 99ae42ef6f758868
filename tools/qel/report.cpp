#include "tools/qel/report.h"

#include <CLI/CLI.hpp>

#include "qel/control_block_utility.h"
#include "runtime/system/configuration/configuration.h"
#include "tools/qel/node_control.h"

namespace qel::tool {
namespace {

constexpr Timeout report_wait = 600'000;

// Adds an option whose value is a number, or one of the words, which stand for `first` and those after it.
CLI::Option* add_choice(CLI::App& verb, const std::string& name, std::uint16_t& value, std::string help,
                        int first, std::initializer_list<std::string> words) {
  std::map<std::string, int> numbers;
  for (const std::string& word : words) {
    help += (numbers.size() % 4 == 0 ? "\n  " : ", ") + std::to_string(first) + " " + word;
    numbers[word] = first++;
  }
  return verb.add_option(name, value, help)
      ->transform(CLI::Transformer(numbers).description(""))
      ->type_name("WORD");
}

RESNAME name_or_blank(const std::string& name) { return name.empty() ? RESNAME("") : typed_name(name); }

}  // namespace

void add_report_options(CLI::App& verb, ReportOptions& options) {
  add_choice(verb, "COMMAND", options.command,
             "What to report, as a word or its number:", static_cast<int>(UtilityCommand::first_report),
             {"block", "blocks", "segment", "segments", "resource", "resources", "member", "members", "group",
              "groups", "by-name", "by-number", "by-length", "by-state"})
      ->required();
  verb.add_option("NAME", options.name, "The resource or node, for a report on one");
  add_choice(verb, "--kind", options.kind,
             "A segment 32 to 44, a node table 70 or 71, or:", static_cast<int>(Kind::line),
             {"line", "device", "program", "message_queue", "keyed_queue", "plain_queue", "printer",
              "session", "alias", "remote", "network_name", "adapter", "group", "database", "ui_definition"});
  options.source = static_cast<std::uint16_t>(UtilitySource::live);
  add_choice(verb, "--source", options.source, "The running node (default) or its files:", options.source,
             {"live", "file"});
  options.filter = static_cast<std::uint16_t>(NameFilter::all);
  add_choice(verb, "--names", options.filter,
             "Which names a list shows (default: all):", static_cast<int>(NameFilter::applications),
             {"applications", "system", "all"});
  verb.add_option("--file", options.file, "A configuration file in place of the kind's own");
  verb.add_option("--printer", options.printer, "The printer (default: the node's)");
  verb.add_option("--spooler", options.spooler,
                  "A spool resource that is to queue the report for the printer");
}

int print_report(const ReportOptions& options) {
  Resource self;
  join_node(self);
  const NodeSegment& node = *locate_segment<NodeSegment>();
  const bool by_default = options.printer.empty() && options.spooler.empty();
  const RESNAME printer = options.printer.empty() ? node.default_printer : typed_name(options.printer);
  const RESNAME spooler = by_default ? node.default_spooler : name_or_blank(options.spooler);
  const bool names_a_node =
      options.kind == kind_code::first_node_table || options.kind == kind_code::second_node_table;
  const RESNAME name = names_a_node ? RESNAME(options.name) : name_or_blank(options.name);

  UtilityRequest request{.kind = options.kind,
                         .command = UtilityCommand(options.command),
                         .source = UtilitySource(options.source),
                         .filter = NameFilter(options.filter),
                         .file = options.file.c_str(),
                         .name = name.data(),
                         .printer = printer.data(),
                         .spooler = spooler.data()};
  Call block = self.call(system_name::control_blocks, report_wait);
  system::require(is_report(request.command) ? QEL_UTIL(&block, &request) : rc::unknown_command, "report");
  std::cout << "The report has gone to " << (spooler.blank() ? printer : spooler).view() << ".\n";
  return 0;
}

}  // namespace qel::tool
