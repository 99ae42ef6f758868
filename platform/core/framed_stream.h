// Frames on a stream socket: a kind byte and a length, then that many bytes. The bytes come from a peer, so
// a reader takes a frame only once its kind and length are within what the protocol allows.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/file_descriptor.h"
#include "platform/core/network_address.h"
#include "qel/fields.h"

namespace qel::platform {

struct FrameHeader {
  U8 kind;
  U32 length;  // of what follows the header
};
QEL_ASSERT_SIZE(FrameHeader, 5);

struct Frame {
  std::uint8_t kind = 0;
  std::vector<std::byte> payload;
};

// The least and the most that a frame of the kind carries, or nullopt for a kind that does not exist.
using FrameBounds = std::optional<std::pair<std::size_t, std::size_t>> (*)(std::uint8_t kind);

std::vector<std::byte> frame_bytes(std::uint8_t kind, ByteView payload = {});

// Cuts a stream of bytes into frames.
class FrameReader {
 public:
  explicit FrameReader(FrameBounds bounds) : bounds_(bounds) {}
  // False once the stream has been unsound; then it takes nothing more.
  bool take(ByteView bytes);
  std::optional<Frame> next();

 private:
  FrameBounds bounds_;
  bool sound_ = true;
  std::vector<std::byte> partial_;
  std::deque<Frame> frames_;
};

// A socket that listens at the address; none when the address is taken or is not this machine's.
FileDescriptor listen_at(const Address& address);
// A connection to `target` that leaves from the host of `own` when both are of one family, so that the
// called side can tell where it comes from; none when it cannot be made.
FileDescriptor connect_from(const Address& own, const Address& target);

// Writes all of `bytes`; false when the connection has gone.
bool send_all(int socket, ByteView bytes);
// Reads until a frame has come; nullopt when `patience` has passed, or the connection has ended or turned
// unsound. What came after the frame stays in the reader.
std::optional<Frame> first_frame(int socket, FrameReader& reader, std::chrono::milliseconds patience);
// Reads what has come, waiting for it; false when the connection has ended or turned unsound.
bool read_more(int socket, FrameReader& reader);

}  // namespace qel::platform
