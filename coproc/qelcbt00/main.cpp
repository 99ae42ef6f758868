/*
 * Passes a static task image and the task's main routine to run_task, whose result becomes the
 * exit code.
 */
#include "coproc/qelcbt00/control_block_task.h"
#include "coproc/task/task_frame.h"

int main(int argc, char** argv) {
  static qel::coproc::TaskImage image(qel::coproc::small_stack);
  return qel::coproc::run_task(image, argc, argv, qel::coproc::QELCBR00_MAIN);
}
