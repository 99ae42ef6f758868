#include "platform/decnet/wire.h"

#include <charconv>
#include <cstring>

namespace qel::decnet {

std::optional<std::pair<std::size_t, std::size_t>> frame_bounds(std::uint8_t kind) {
  switch (static_cast<FrameKind>(kind)) {
    case FrameKind::connect:
      return std::pair{sizeof(ConnectFrame), sizeof(ConnectFrame)};
    case FrameKind::confirm:
    case FrameKind::refuse:
      return std::pair{std::size_t{0}, std::size_t{0}};
    case FrameKind::record:
      return std::pair{std::size_t{0}, longest_record};
  }
  return std::nullopt;
}

std::optional<ConnectFrame> connect_in(const platform::Frame& frame) {
  if (kind_of(frame) != FrameKind::connect || frame.payload.size() != sizeof(ConnectFrame))
    return std::nullopt;
  ConnectFrame connect;
  std::memcpy(&connect, frame.payload.data(), sizeof connect);
  const auto fits = [](const AccessField& field) { return field.length <= sizeof field.text; };
  if (connect.object_length == 0 || connect.object_length > longest_object ||
      connect.caller_object_length > longest_object || connect.calling_node.blank() ||
      connect.calling_node.raw().back() != '\0' || !fits(connect.access.account) ||
      !fits(connect.access.password) || !fits(connect.access.user))
    return std::nullopt;
  return connect;
}

std::string object_of(const Bytes<longest_object>& field, std::size_t length) {
  const auto bytes = bytes_of(field).first(std::min<std::size_t>(length, longest_object));
  return std::string(as_text(bytes));
}

std::optional<ListedNode> listed_node(std::string_view value) {
  const std::size_t space = value.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  unsigned address = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + space, address);
  if (error != std::errc{} || end != value.data() + space || address < 1 || address > most_address)
    return std::nullopt;
  const std::size_t begin = value.find_first_not_of(' ', space);
  if (begin == std::string_view::npos) return std::nullopt;
  const std::string_view place = value.substr(begin);
  return ListedNode{static_cast<std::uint16_t>(address), std::string(place)};
}

}  // namespace qel::decnet
