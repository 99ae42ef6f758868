// What the library utilities take from outside: screen input with any header and panel, of any length, and
// answers of any code and length, perhaps in transfer form, each given to one of the three utilities as its
// queue would give it. The utilities keep what they held from one input to the next.
#include <cstring>

#include "distribution/qellmru1/table_utility.h"
#include "distribution/qellmru2/move_utility.h"
#include "distribution/qellmru3/verify_utility.h"
#include "tests/bare_node/bare_node.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/queued_message.h"

namespace {

using namespace qel;
using namespace qel::distribution;

template <class Utility>
class Served : public Utility {
 public:
  using LibraryUtility::serve;
};

// Bit 1 of `form` makes it an answer to one of the utility's requests.
template <class Utility>
void give(Served<Utility>& utility, std::uint8_t form, ByteView data) {
  fuzz::give(utility, form & 1 ? MessageType::data : MessageType::screen_input, form, data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static test::BareNode node;
  static Served<TableUtility> table;
  static Served<Mover> mover;
  static Served<Verifier> verifier;
  fuzz::Input input(data, size);
  const std::uint8_t which = input.byte();
  const std::uint8_t form = input.byte();
  const ByteView rest = input.rest();
  switch (which % 3) {
    case 0:
      give(table, form, rest);
      break;
    case 1:
      give(mover, form, rest);
      break;
    default:
      give(verifier, form, rest);
      break;
  }
  return 0;
}
