// QELNMR00, the network-management resource. Arguments that begin with a destination word choose the host
// product, the workstation product or both.
#include "alerts/qelnmr00/network_management.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  char* program[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  return qel::alerts::NetworkManagement(std::move(arguments)).run(program[0] ? 1 : 0, program);
}
