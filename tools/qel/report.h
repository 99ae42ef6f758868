// `qel report`: has QELCBR01 print a report.
#pragma once

#include <cstdint>
#include <string>

namespace CLI {
class App;
}

namespace qel::tool {

struct ReportOptions {
  std::uint16_t command = 0, kind = 0, source = 0, filter = 0;
  std::string name, file, printer, spooler;
};

void add_report_options(CLI::App& verb, ReportOptions& options);
int print_report(const ReportOptions& options);

}  // namespace qel::tool
