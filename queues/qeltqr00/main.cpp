/*
 * Runs the queue server and returns its result as the exit code.
 */
#include "queues/qeltqr00/queue_server.h"

int main(int argc, char** argv) { return qel::queues::QueueServer().run(argc, argv); }
