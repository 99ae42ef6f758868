// Routes as they come from outside: the route text file that an operator loads, and the fallback file
// that a node reads back when the route server cannot be reached, with look-ups in the table it installs.
#include <vector>

#include "node/qelrtr00/sources.h"
#include "node/qelrtu01/route_text.h"
#include "tests/bare_node/bare_node.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using namespace qel;
using namespace qel::routes;

void read_text(std::string_view text) {
  std::vector<RouteEntry> entries;
  read_route_text(text, [&](Table table, RouteEntry& entry) {
    (void)key_of(entry, table);
    for (std::size_t index = 0; index < bad_name_results(table).size(); ++index) (void)name_in(entry, index);
    entries.push_back(entry);
    return entries.size() < 1000 ? rc::ok : routes::msg::too_many_routes;
  });
}

// Keys are blank-filled names, two of them for table 2.
void look_up(std::initializer_list<std::string_view> names) {
  RouteEntry entry;
  char next[NodeName::size()];
  for (const std::string_view name : names) {
    const std::string key = std::string(NodeName(name).raw()) + std::string(NodeName("PAINT").raw());
    RT_LOOKUP1(key.c_str(), &entry);
    RT_NEXT1(key.c_str(), &entry);
    RT_LOOKUP2(key.c_str(), key.c_str() + NodeName::size(), next);
    RT_NEXT2(key.c_str(), &entry);
  }
  RT_NEXT1(nullptr, &entry);
  RT_NEXT2(nullptr, &entry);
}

void load_fallback(const std::filesystem::path& drive, ByteView image) {
  test::write_file(drive / "qelrtfbk.bak", as_text(image));
  if (RT_LOAD_FALLBACK() != rc::ok) return;
  look_up({"PAINT", "WELD", "", "ZZZZZZZZ"});
  RT_WRITE_FALLBACK();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static test::BareNode node;
  fuzz::Input input(data, size);
  if (input.byte() & 1) {
    load_fallback(node.data(), input.rest());
  } else {
    read_text(as_text(input.rest()));
  }
  return 0;
}
