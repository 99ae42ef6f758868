#include <unistd.h>

#include <cstdlib>

#include "transport/mapdevdr/client/map_driver.h"

namespace qel::map {

std::optional<FunctionShape> shape_of(std::uint8_t function) {
  struct Entry {
    Function function;
    FunctionShape shape;
  };
  static constexpr Entry shapes[] = {
      {Function::send, {6, true, false, 2, 0}},
      {Function::reset_sole_user, {6}},
      {Function::reset, {6}},
      {Function::set_parameters, {22}},
      {Function::cancel, {0}},
      {Function::claim, {2}},
      {Function::write_memory, {8, true, false, 2, 0}},
      {Function::receive, {10, false, true, 2, 0}},
      {Function::read_and_release, {12, false, true, 2, 0}},
      {Function::wait_until_ready, {6}},
      {Function::query_parameters, {22}},
      {Function::query_version, {4}},
      {Function::query_adapters, {16}},
      {Function::read_text, {4, false, true, 0xFFFF, 128}},
      {Function::read_memory, {8, false, true, 2, 0}},
  };
  for (const Entry& entry : shapes) {
    if (static_cast<std::uint8_t>(entry.function) == function) return entry.shape;
  }
  return std::nullopt;
}

const ReferenceCode* reference_code(std::uint16_t code) {
  for (const ReferenceCode& entry : reference_codes) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

std::string driver_socket_path() {
  const char* own = std::getenv("XDG_RUNTIME_DIR");
  const std::string directory = own && *own ? own : "/tmp/qel-" + std::to_string(geteuid());
  return directory + "/MAPDRVR";
}

}  // namespace qel::map
