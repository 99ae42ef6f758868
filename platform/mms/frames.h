// The frames of an association on its TCP connection. Every byte of them comes from outside: a reader takes
// a frame only once its kind, length and contents are sound.
#pragma once

#include "platform/core/framed_stream.h"
#include "platform/mms/mms.h"

namespace qel::mms {

enum class FrameKind : std::uint8_t {
  call = 1,  // the first frame of a connection, with a CallFrame
  accept = 2,
  refuse = 3,
  piece = 4,
  last_piece = 5,
  release_request = 6,
  release_response = 7,
  abort = 8,
};

struct CallFrame {
  EntityName calling;
  EntityName called;
};
QEL_ASSERT_SIZE(CallFrame, 66);

using platform::Frame;
inline FrameKind kind_of(const Frame& frame) { return static_cast<FrameKind>(frame.kind); }

// "NODE.REST": at most longest_name characters, printable, with a node part of 1 to 8 before the dot.
bool is_entity_name(std::string_view name);
std::string_view node_of(std::string_view name);

std::optional<std::pair<std::size_t, std::size_t>> frame_bounds(std::uint8_t kind);
inline platform::FrameReader frame_reader() { return platform::FrameReader(frame_bounds); }
inline std::vector<std::byte> frame_bytes(FrameKind kind, ByteView payload = {}) {
  return platform::frame_bytes(static_cast<std::uint8_t>(kind), payload);
}
// The call of a connection; nullopt when the frame is no sound call.
std::optional<CallFrame> call_in(const Frame& frame);

}  // namespace qel::mms
