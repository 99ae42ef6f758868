// Stands in for the host's network-management product: takes the alert major vectors that WUBVA0C sends
// and appends each, with its destination, to a file, as a line "H 0A0B..." in hexadecimal.
//
//   QEL_NODE=NODE wubkspc FILE [--refuse DIGIT,DIGIT,DIGIT[,WORD,WORD,WORD]]
//
// It makes the product's shared segment, ready for alerts, and frees it when it ends on SIGTERM or SIGINT.
// With --refuse it refuses each send with those failure digits and words.
#include "platform/wubkspc/receiver.h"

int main(int argc, char** argv) { return qel::host_product::run_receiver(argc, argv); }
