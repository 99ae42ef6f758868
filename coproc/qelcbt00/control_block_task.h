// QELCBR00 of a co-processor, which runs there as the task QELCBT0n (n its number as one hexadecimal digit)
// and serves control-block requests on the running directory as the node's QELCBR00 does.
#pragma once

namespace qel::coproc {

// The task's main routine. It ends the task, also when it cannot bind to the core or find its own entry.
int QELCBR00_MAIN(int argc, char** argv);

}  // namespace qel::coproc
