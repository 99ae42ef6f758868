// QELAHR00, the alert handler. One argument names the resource that it is; else the node says.
#include "alerts/qelahr00/alert_handler.h"

int main(int argc, char** argv) { return qel::alerts::AlertHandler().run(argc, argv); }
