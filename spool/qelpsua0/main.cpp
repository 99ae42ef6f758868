// QELPSUA0, the operator's window on the spool resource.
#include "spool/qelpsua0/job_screen.h"

int main() { return qel::UTIL_RUN(qel::spool::QELPSUA0_PANEL); }
