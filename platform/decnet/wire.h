// The frames of a link on its TCP connection, and the node table. What a peer sends is taken only once its
// kind, length and contents are sound.
#pragma once

#include <optional>
#include <string>

#include "platform/core/framed_stream.h"
#include "platform/decnet/decnet.h"

namespace qel::decnet {

enum class FrameKind : std::uint8_t {
  connect = 1,  // the first frame of a connection
  confirm = 2,
  refuse = 3,
  record = 4,
};

using NodeText = Text<9>;

struct ConnectFrame {
  NodeText calling_node;
  U16 object_length;
  Bytes<longest_object> object;
  U16 caller_object_length;
  Bytes<longest_object> caller_object;
  AccessArea access;
};
QEL_ASSERT_SIZE(ConnectFrame, 171);

inline FrameKind kind_of(const platform::Frame& frame) { return static_cast<FrameKind>(frame.kind); }
std::optional<std::pair<std::size_t, std::size_t>> frame_bounds(std::uint8_t kind);
inline platform::FrameReader frame_reader() { return platform::FrameReader(frame_bounds); }
inline std::vector<std::byte> frame_bytes(FrameKind kind, ByteView payload = {}) {
  return platform::frame_bytes(static_cast<std::uint8_t>(kind), payload);
}

// The connect frame, its names within their fields and the access data's lengths within theirs.
std::optional<ConnectFrame> connect_in(const platform::Frame& frame);
std::string object_of(const Bytes<longest_object>& field, std::size_t length);

// A node as the `[decnet]` table lists it: "ADDRESS HOST:PORT" or "ADDRESS PORT".
struct ListedNode {
  std::uint16_t address = 0;
  std::string place;  // "HOST:PORT" or "PORT"
};
inline constexpr std::uint16_t most_address = 1023;
std::optional<ListedNode> listed_node(std::string_view value);

}  // namespace qel::decnet
