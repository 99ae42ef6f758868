// What a group maintenance request brings from outside: any bytes as its body, whose member entries are
// checked as the maintenance resource checks them before it changes a group.
#include <cstring>

#include "distribution/groups/qeldgmr0/maintenance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qel::GroupMaintenance request{};
  std::memcpy(&request, data, std::min(size, sizeof request));
  // The resource refuses a body that counts more entries than it holds.
  if (request.count > qel::most_members) return 0;
  qel::groups::check_members(request);
  for (std::size_t i = 0; i < request.count; ++i) {
    if (qel::groups::is_accepted(request, i) && request.members[i].name.view().empty()) std::abort();
  }
  return 0;
}
