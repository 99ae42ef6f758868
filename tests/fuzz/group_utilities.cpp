// What the group utilities take from outside: screen input with any header and panel, of any length, perhaps
// in transfer form, given to the group utility or the group table utility as its queue would give it. The
// group utility keeps the questions that it asked from one input to the next.
#include "distribution/groups/utilities/group_utility.h"
#include "distribution/groups/utilities/table_utility.h"
#include "tests/bare_node/bare_node.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/queued_message.h"

namespace {

using namespace qel;
using namespace qel::groups;

template <class Utility>
class Served : public Utility {
 public:
  using PanelServer::serve;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static test::BareNode node;
  static Served<GroupUtility> groups;
  static Served<TableUtility> table;
  fuzz::Input input(data, size);
  const std::uint8_t which = input.byte();
  const std::uint8_t form = input.byte();
  if (which % 2 == 0) {
    fuzz::give(groups, MessageType::screen_input, form, input.rest());
  } else {
    fuzz::give(table, MessageType::screen_input, form, input.rest());
  }
  return 0;
}
