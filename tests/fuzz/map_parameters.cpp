// The MAP adapter driver's parameter file, as any bytes: what it takes is always a set that it can build.
#include <cstdlib>
#include <set>
#include <string_view>

#include "transport/mapdevdr/adapter_memory.h"
#include "transport/mapdevdr/parameters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qel::map;
  std::size_t messages = 0;
  const std::vector<AdapterSection> adapters = read_parameters(
      std::string_view(reinterpret_cast<const char*>(data), size), [&](std::uint16_t message, std::uint16_t) {
        // Whatever the file holds, each message reported while reading it must be numbered 1 to
        // 11.
        if (message < 1 || message > 11) std::abort();
        ++messages;
      });
  if (adapters.size() > most_adapters) std::abort();
  std::set<std::uint16_t> indexes;
  for (const AdapterSection& adapter : adapters) {
    // insert reports false for an index already in the set, so two adapters sharing a table index
    // abort just as one out of range does.
    if (adapter.table_index >= most_adapters || !indexes.insert(adapter.table_index).second) std::abort();
    if (adapter.card >= most_adapters || adapter.window_address % window_size != 0) std::abort();
    // Checked on a copy, since the check may change what it is given. The set must pass and come
    // back equal, which shows that reading had already settled its values.
    ParameterSet checked = adapter.pending;
    if (check_parameters(checked) != Status::done || checked != adapter.pending) std::abort();
  }
  return 0;
}
