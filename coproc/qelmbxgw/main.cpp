/*
 * Runs the gateway as a co-processor task: main hands run_task a function that enters the
 * process's one Gateway, built on first use.
 */
#include "coproc/qelmbxgw/gateway.h"
#include "coproc/task/task_frame.h"

namespace {

qel::coproc::Gateway& gateway() {
  static qel::coproc::Gateway one;
  return one;
}

int gateway_main(int argc, char** argv) { return gateway().QELMBXGW_MAIN(argc, argv); }

}  // namespace

int main(int argc, char** argv) {
  static qel::coproc::TaskImage image(qel::coproc::large_stack);
  return qel::coproc::run_task(image, argc, argv, gateway_main);
}
