// Command records as a partner program of the co-processor's gateway gets them: a few records of any
// command and content, whose pointers are null, name a buffer, or lead into the record itself, so that a
// length may reach beyond the block.
#include <cstring>
#include <vector>

#include "coproc/qelmbxpt/partner.h"
#include "tests/bare_node/bare_node.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using namespace qel;
using namespace qel::coproc;

constexpr std::size_t most_records = 8, largest_body = 96, buffer_size = 64;

// A far pointer field of the record.
void point(fuzz::Input& input, std::byte* record, std::size_t length, std::byte* field,
           std::vector<CorePtr<std::byte>>& blocks) {
  Far<std::byte> value;
  switch (input.byte() % 3) {
    case 1:
      blocks.push_back(allocate<std::byte>(buffer_size));
      value = blocks.back().get();
      break;
    case 2:
      value = record + input.byte() % length;
      break;
    default:
      break;
  }
  std::memcpy(field, &value, sizeof value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static test::BareNode node;
  fuzz::Input input(data, size);
  Partner partner(false);
  std::vector<CorePtr<std::byte>> blocks;
  for (std::size_t count = 0; count < most_records && !input.empty(); ++count) {
    const std::size_t length = sizeof(CommandHeader) + input.byte() % largest_body;
    blocks.push_back(allocate<std::byte>(length));
    std::byte* record = blocks.back().get();
    if (!record) break;
    const ByteView content = input.bytes(length - sizeof(CommandHeader));
    std::memcpy(record + sizeof(CommandHeader), content.data(), content.size());
    // The places where receive, send and area records keep their pointers.
    for (const std::size_t at : {std::size_t{38}, std::size_t{36}}) {
      if (sizeof(CommandHeader) + at + sizeof(Far<std::byte>) <= length)
        point(input, record, length, record + sizeof(CommandHeader) + at, blocks);
    }
    partner.take(Far<std::byte>(record + sizeof(CommandHeader)).value());
  }
  return 0;
}
