#include "node/qelgbr00/device_services.h"

#include <cstdlib>

#include "platform/processes/programs.h"

namespace qel::bridge {
namespace {

constexpr kwx::Word seconds_left_to_run = 2;

void QELGBR00_EXIT() {
  KWXDISABLEEVENT(kwx::all_events);
  KWXSETRUNTIME(0, seconds_left_to_run);
}

}  // namespace

void* find_service(const char* entry) {
  // Found once: at the exit the node's settings, which say where modules lie, may be gone.
  static const auto module = platform::Module::load(kwx::module_name);
  static const bool usable = module && std::atexit(QELGBR00_EXIT) == 0;
  return usable ? module->entry<void>(entry) : nullptr;
}

}  // namespace qel::bridge
