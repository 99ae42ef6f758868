// QELSTUU0, the trace screen.
#include "logging/qelstuu0/trace_screen.h"

int main() { return qel::UTIL_RUN(qel::logging::STUScreenInterface); }
