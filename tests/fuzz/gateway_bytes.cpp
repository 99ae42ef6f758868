// What reaches the co-processor's gateway from outside: the data of a request, from any program, and an "A"
// record that a partner hands back, whose area and names may point anywhere: null, into a block, across
// the end of core memory, or into a process's own memory.
#include <cstring>
#include <vector>

#include "coproc/qelmbxgw/mailbox_bytes.h"
#include "tests/bare_node/bare_node.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using namespace qel;
using namespace qel::coproc;

constexpr std::size_t name_size = 18;

Far<std::byte> somewhere(fuzz::Input& input, std::byte* block, std::size_t block_size) {
  switch (input.byte() % 5) {
    case 1:
      return block + input.byte() % block_size;
    case 2:
      return Far<std::byte>::from_value(far_space::core_bit |
                                        static_cast<std::uint32_t>(far_space::core_size - input.byte()));
    case 3:
      return Far<std::byte>::from_value(input.word() | std::uint32_t{input.word()} << 16);
    case 4: {
      static std::byte own[64];
      return own + input.byte() % sizeof own;
    }
    default:
      return nullptr;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static test::BareNode node;
  fuzz::Input input(data, size);

  // A request, in a buffer of exactly its length.
  const ByteView bytes = input.bytes(input.word() % 300);
  const std::vector<std::byte> request(bytes.begin(), bytes.end());
  if (const std::optional<RequestFields> fields = read_request(request)) {
    if (!fields->data.empty() &&
        (fields->data.data() < request.data() ||
         fields->data.data() + fields->data.size() > request.data() + request.size()))
      __builtin_trap();
  }

  // An area record, with an area of the partner's and a name in core memory.
  CorePtr<std::byte> area = allocate<std::byte>(partner_area_size + name_size);
  if (!area) return 0;
  const ByteView content = input.bytes(partner_area_size);
  std::memcpy(area.get(), content.data(), content.size());
  for (std::size_t at = 10; at + 4 <= partner_area_size && !input.empty(); at += 14) {
    const Far<std::byte> name = somewhere(input, area.get(), partner_area_size + name_size);
    std::memcpy(area.get() + at, &name, sizeof name);
  }
  AreaBody record{};
  record.area =
      input.byte() % 2 ? Far<std::byte>(area.get()) : somewhere(input, area.get(), partner_area_size);
  std::byte answer[answered_area_size];
  copy_area_answer(record, answer);
  record.common.received = input.word();
  if (received_length(record.common, input.byte()) > 255) __builtin_trap();
  return 0;
}
