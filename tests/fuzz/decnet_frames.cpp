// What a partner sends on a DECnet link: the stream of frames, cut at any place, and the connect that opens
// a link.
#include <cstdlib>

#include "platform/decnet/wire.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qel;
  fuzz::Input input(data, size);
  platform::FrameReader reader = decnet::frame_reader();
  while (!input.empty()) {
    const std::size_t chunk = input.byte() % 64 + 1;
    if (!reader.take(input.bytes(chunk))) break;
    while (const auto frame = reader.next()) {
      if (frame->payload.size() > decnet::longest_record) std::abort();
      if (const auto connect = decnet::connect_in(*frame)) {
        if (decnet::object_of(connect->object, connect->object_length).size() > decnet::longest_object)
          std::abort();
      }
    }
  }
  return 0;
}
