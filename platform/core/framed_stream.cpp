#include "platform/core/framed_stream.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qel::platform {
namespace {

constexpr std::size_t read_size = 65'536;

}  // namespace

std::vector<std::byte> frame_bytes(std::uint8_t kind, ByteView payload) {
  const FrameHeader header{.kind = kind, .length = static_cast<std::uint32_t>(payload.size())};
  std::vector<std::byte> bytes(sizeof header + payload.size());
  std::memcpy(bytes.data(), &header, sizeof header);
  std::ranges::copy(payload, bytes.begin() + sizeof header);
  return bytes;
}

bool FrameReader::take(ByteView bytes) {
  if (!sound_) return false;
  partial_.insert(partial_.end(), bytes.begin(), bytes.end());
  std::size_t used = 0;
  while (partial_.size() - used >= sizeof(FrameHeader)) {
    FrameHeader header;
    std::memcpy(&header, partial_.data() + used, sizeof header);
    const auto bounds = bounds_(header.kind);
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

FileDescriptor listen_at(const Address& address) {
  FileDescriptor socket(::socket(address.family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int reuse = 1;
  if (!socket || ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
      ::bind(socket.get(), address.get(), address.length) != 0 || ::listen(socket.get(), SOMAXCONN) != 0)
    return {};
  return socket;
}

FileDescriptor connect_from(const Address& own, const Address& target) {
  FileDescriptor socket(::socket(target.family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return {};
  if (own.family() == target.family()) {
    const Address host = own.without_port();
    if (::bind(socket.get(), host.get(), host.length) != 0) return {};
  }
  if (::connect(socket.get(), target.get(), target.length) != 0) return {};
  return socket;
}

bool send_all(int socket, ByteView bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(sent));
  }
  return true;
}

bool read_more(int socket, FrameReader& reader) {
  std::vector<std::byte> buffer(read_size);
  while (true) {
    const ssize_t got = ::recv(socket, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    return got > 0 && reader.take(ByteView(buffer).first(static_cast<std::size_t>(got)));
  }
}

std::optional<Frame> first_frame(int socket, FrameReader& reader, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (true) {
    if (auto frame = reader.next()) return frame;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd waiting{.fd = socket, .events = POLLIN};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !read_more(socket, reader)) return std::nullopt;
  }
}

}  // namespace qel::platform
