// `check_panels STAMP FILE...`: checks the panel files that the system ships; on success touches STAMP,
// else says each fault and fails the build.
#include <cstdio>
#include <fstream>

#include "platform/toolkit/panel_check/check.h"

int main(int count, char** arguments) {
  if (count < 2) {
    std::fprintf(stderr, "usage: check_panels STAMP FILE...\n");
    return 2;
  }
  const std::vector<std::string> faults =
      qel::platform::toolkit::check_panel_files(std::vector<std::string>(arguments + 2, arguments + count));
  for (const std::string& fault : faults) std::fprintf(stderr, "%s\n", fault.c_str());
  if (!faults.empty()) return 1;
  std::ofstream(arguments[1]) << "checked\n";
  return 0;
}
