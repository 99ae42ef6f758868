// `merge_messages DIRECTORY NAMES SOURCE...` checks the *.messages sources, writes the message files to
// DIRECTORY and the headers of their names under NAMES. The format is in merger.h.
#include <fstream>
#include <iostream>

#include "platform/message_tool/merger.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  qel::messages::Merger merger;
  for (int i = 3; i < argc; ++i) {
    std::ifstream input(argv[i]);
    if (!input) std::cerr << argv[i] << ": cannot be read\n";
    if (!input) return 1;
    merger.read(input, argv[i]);
  }
  merger.check();
  for (const std::string& complaint : merger.complaints()) std::cerr << complaint << '\n';
  if (!merger.complaints().empty()) return 1;
  merger.write(argv[1]);
  merger.write_names(argv[2]);
  return 0;
}
