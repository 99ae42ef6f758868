// The route-table fetch task of a co-processor: it fetches table 1 from the route server of its node, ten
// entries a request, installs it in the co-processor's system shared data segment, reports the outcome to
// the log and ends.
#pragma once

#include <string>

#include "qel/results.h"

namespace qel::coproc {

// What the start parameters N, R, T and B say.
struct FetchParameters {
  std::string node = "QELNODE";
  std::string source = "R";  // the route server, the only source here
  std::string action = " ";  // "R": have the node's stop resource started when no table could be fetched
  std::string backup = "N";  // no backup copy
};

// 0, or the result of the first bad keyword in the order N, R, T, B, or the parser's.
Result QELRTDOS_PARM_CHECK(std::string_view text, FetchParameters& parameters);

// The task's main routine: 0 after an orderly run, 1 in debug mode. It ends the task itself.
int QELRTDOS_MAIN(int argc, char** argv);

}  // namespace qel::coproc
