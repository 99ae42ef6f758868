// What a partner sends on an MMS association: the stream of frames, cut at any place, and the call that
// opens a connection.
#include <cstdlib>

#include "platform/mms/frames.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qel;
  fuzz::Input input(data, size);
  platform::FrameReader reader = mms::frame_reader();
  while (!input.empty()) {
    const std::size_t chunk = input.byte() % 64 + 1;
    if (!reader.take(input.bytes(chunk))) break;
    while (const auto frame = reader.next()) {
      if (frame->payload.size() > mms::longest_piece) std::abort();
      if (const auto call = mms::call_in(*frame)) {
        if (!mms::is_entity_name(call->calling.view()) || !mms::is_entity_name(call->called.view()))
          std::abort();
      }
    }
  }
  return 0;
}
