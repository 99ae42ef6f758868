/*
 * Runs the route-fetch routine as a task with a statically allocated large-stack image.
 */
#include "coproc/qelrtdos/route_fetch.h"
#include "coproc/task/task_frame.h"

int main(int argc, char** argv) {
  static qel::coproc::TaskImage image(qel::coproc::large_stack);
  return qel::coproc::run_task(image, argc, argv, qel::coproc::QELRTDOS_MAIN);
}
