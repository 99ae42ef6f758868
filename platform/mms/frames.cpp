#include "platform/mms/frames.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qel::mms {
namespace {

constexpr std::size_t longest_node = 8;

// What a frame of each kind may carry, or nullopt for a kind that does not exist.
std::optional<std::pair<std::size_t, std::size_t>> payload_bounds(std::uint8_t kind) {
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

}  // namespace

std::string_view node_of(std::string_view name) { return name.substr(0, name.find('.')); }

bool is_entity_name(std::string_view name) {
  const std::size_t dot = name.find('.');
  return name.size() <= longest_name && dot != std::string_view::npos && dot >= 1 && dot <= longest_node &&
         std::ranges::all_of(name, [](unsigned char c) { return std::isprint(c) != 0; });
}

std::vector<std::byte> frame_bytes(FrameKind kind, ByteView payload) {
  FrameHeader header{.kind = kind, .length = static_cast<std::uint32_t>(payload.size())};
  std::vector<std::byte> bytes(sizeof header + payload.size());
  std::memcpy(bytes.data(), &header, sizeof header);
  std::ranges::copy(payload, bytes.begin() + sizeof header);
  return bytes;
}

std::optional<CallFrame> call_in(const Frame& frame) {
  if (frame.kind != FrameKind::call || frame.payload.size() != sizeof(CallFrame)) return std::nullopt;
  CallFrame call;
  std::memcpy(&call, frame.payload.data(), sizeof call);
  // Each name ends within its field.
  if (call.calling.raw().back() != '\0' || call.called.raw().back() != '\0') return std::nullopt;
  if (!is_entity_name(call.calling.view()) || !is_entity_name(call.called.view())) return std::nullopt;
  return call;
}

bool FrameReader::take(ByteView bytes) {
  if (!sound_) return false;
  partial_.insert(partial_.end(), bytes.begin(), bytes.end());
  std::size_t used = 0;
  while (partial_.size() - used >= sizeof(FrameHeader)) {
    FrameHeader header;
    std::memcpy(&header, partial_.data() + used, sizeof header);
    const auto bounds = payload_bounds(static_cast<std::uint8_t>(header.kind.get()));
    const std::size_t length = header.length;
    if (!bounds || length < bounds->first || length > bounds->second) {
      sound_ = false;
      partial_.clear();
      return false;
    }
    if (partial_.size() - used - sizeof header < length) break;
    const auto begin = partial_.begin() + static_cast<std::ptrdiff_t>(used + sizeof header);
    frames_.push_back(
        {header.kind, std::vector<std::byte>(begin, begin + static_cast<std::ptrdiff_t>(length))});
    used += sizeof header + length;
  }
  partial_.erase(partial_.begin(), partial_.begin() + static_cast<std::ptrdiff_t>(used));
  return true;
}

std::optional<Frame> FrameReader::next() {
  if (frames_.empty()) return std::nullopt;
  Frame frame = std::move(frames_.front());
  frames_.pop_front();
  return frame;
}

}  // namespace qel::mms
