// The frames of an association on its TCP connection. Every byte of them comes from outside: a reader takes
// a frame only once its kind, length and contents are sound.
#pragma once

#include <deque>
#include <optional>
#include <vector>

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

struct FrameHeader {
  Field<FrameKind> kind;
  U32 length;  // of what follows the header
};
QEL_ASSERT_SIZE(FrameHeader, 5);

struct CallFrame {
  EntityName calling;
  EntityName called;
};
QEL_ASSERT_SIZE(CallFrame, 66);

struct Frame {
  FrameKind kind;
  std::vector<std::byte> payload;
};

// "NODE.REST": at most longest_name characters, printable, with a node part of 1 to 8 before the dot.
bool is_entity_name(std::string_view name);
std::string_view node_of(std::string_view name);

// The frame's bytes as they go on the wire.
std::vector<std::byte> frame_bytes(FrameKind kind, ByteView payload = {});
// The call of a connection; nullopt when the frame is no sound call.
std::optional<CallFrame> call_in(const Frame& frame);

// Cuts a stream of bytes into frames.
class FrameReader {
 public:
  // False once the stream has been unsound; then it takes nothing more.
  bool take(ByteView bytes);
  std::optional<Frame> next();
  bool sound() const { return sound_; }

 private:
  bool sound_ = true;
  std::vector<std::byte> partial_;
  std::deque<Frame> frames_;
};

}  // namespace qel::mms
