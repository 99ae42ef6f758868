/*
 * Judges the frames of a connection: frame_bounds tells the reader which payload lengths a kind
 * may have, and call_in takes the two names out of a call once they are sound.
 */
#include "platform/mms/frames.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qel::mms {
namespace {

constexpr std::size_t longest_node = 8;

}  // namespace

// The least and the greatest payload length, or nullopt for a byte that is no kind. A call has
// exactly one length, a piece may be empty, and the other kinds carry nothing.
std::optional<std::pair<std::size_t, std::size_t>> frame_bounds(std::uint8_t kind) {
  switch (static_cast<FrameKind>(kind)) {
    case FrameKind::call:
      return std::pair{sizeof(CallFrame), sizeof(CallFrame)};
    case FrameKind::piece:
    case FrameKind::last_piece:
      return std::pair{std::size_t{0}, longest_piece};
    case FrameKind::accept:
    case FrameKind::refuse:
    case FrameKind::release_request:
    case FrameKind::release_response:
    case FrameKind::abort:
      return std::pair{std::size_t{0}, std::size_t{0}};
  }
  return std::nullopt;
}

// Without a dot the whole name is the node.
std::string_view node_of(std::string_view name) { return name.substr(0, name.find('.')); }

// The first dot ends the node part; what follows may be empty or hold more dots.
bool is_entity_name(std::string_view name) {
  const std::size_t dot = name.find('.');
  return name.size() <= longest_name && dot != std::string_view::npos && dot >= 1 && dot <= longest_node &&
         std::ranges::all_of(name, [](unsigned char c) { return std::isprint(c) != 0; });
}

std::optional<CallFrame> call_in(const Frame& frame) {
  if (kind_of(frame) != FrameKind::call || frame.payload.size() != sizeof(CallFrame)) return std::nullopt;
  CallFrame call;
  // Copied, since the payload is plain bytes and no CallFrame object.
  std::memcpy(&call, frame.payload.data(), sizeof call);
  // Each name ends within its field.
  if (call.calling.raw().back() != '\0' || call.called.raw().back() != '\0') return std::nullopt;
  if (!is_entity_name(call.calling.view()) || !is_entity_name(call.called.view())) return std::nullopt;
  return call;
}

}  // namespace qel::mms
