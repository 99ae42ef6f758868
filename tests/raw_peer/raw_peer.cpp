#include "tests/raw_peer/raw_peer.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include "tests/support/support.h"

namespace qel::test {
namespace {

// Fixed before any test forks.
const std::string host = "127." + std::to_string(1 + getpid() / 65536) + "." +
                         std::to_string(getpid() / 256 % 256) + "." + std::to_string(getpid() % 256);

sockaddr address_of(const std::string& text, int port) {
  return std::bit_cast<sockaddr>(sockaddr_in{AF_INET, htons(port), {inet_addr(text.c_str())}});
}

void be_patient(int socket) {
  const timeval limit{patience / 1000};
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

platform::FileDescriptor bound_socket(const std::string& text, int port) {
  platform::FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int on = 1;
  setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr address = address_of(text, port);
  EXPECT_EQ(bind(socket.get(), &address, sizeof address), 0);
  return socket;
}

std::string encoded(std::string name) {
  name.resize(16, ' ');
  std::string label(1, 32);
  for (const char letter : name)
    label += {static_cast<char>('A' + (letter >> 4)), static_cast<char>('A' + (letter & 15))};
  return label + '\0';
}

}  // namespace

const std::string& own_host() { return host; }

std::string Packet::bytes() const {
  const std::size_t size = body.size();
  return std::string{char(type), char(size >> 16), char(size >> 8), char(size)} + body;
}

Packet session_request(std::string called, std::string calling) {
  return {Packet::request, encoded(std::move(called)) + encoded(std::move(calling))};
}

RawConnection::RawConnection(platform::FileDescriptor socket) : socket_(std::move(socket)) {
  be_patient(socket_.get());
}

RawConnection::RawConnection(int port, const std::string& from_host)
    : RawConnection(bound_socket(from_host, 0)) {
  const sockaddr target = address_of(host, port);
  EXPECT_EQ(connect(socket_.get(), &target, sizeof target), 0);
}

void RawConnection::write(std::string_view bytes) const {
  ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::optional<std::string> RawConnection::read(std::size_t length) const {
  std::string bytes(length, 0);
  const ssize_t count = length == 0 ? 0 : recv(socket_.get(), bytes.data(), length, MSG_WAITALL);
  EXPECT_FALSE(count < 0 && errno == EAGAIN) << "nothing came";
  return count == std::ssize(bytes) ? std::optional(bytes) : std::nullopt;
}

std::optional<Packet> RawConnection::receive() const {
  const auto header = read(4);
  if (!header) return std::nullopt;
  const auto byte = [&header](int index) { return static_cast<unsigned char>((*header)[index]); };
  const auto body = read(byte(1) << 16 | byte(2) << 8 | byte(3));
  return body ? std::optional(Packet{byte(0), *body}) : std::nullopt;
}

std::optional<platform::Frame> RawConnection::receive_frame() const {
  const auto head = read(sizeof(platform::FrameHeader));
  if (!head) return std::nullopt;
  const auto payload = read(record_in<platform::FrameHeader>(text_bytes(*head))->length);
  if (!payload) return std::nullopt;
  const ByteView bytes = text_bytes(*payload);
  return platform::Frame{static_cast<std::uint8_t>((*head)[0]), {bytes.begin(), bytes.end()}};
}

void RawConnection::reset() {
  const linger at_once{1, 0};
  setsockopt(socket_.get(), SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
  close();
}

RawListener::RawListener(int port) : socket_(bound_socket(host, port)) {
  be_patient(socket_.get());
  listen(socket_.get(), SOMAXCONN);
}

RawConnection RawListener::take() const {
  return RawConnection{platform::FileDescriptor(accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC))};
}

RawConnection RawListener::answer(const std::string& called, const std::string& calling) const {
  RawConnection connection = take();
  EXPECT_EQ(connection.receive(), session_request(called, calling));
  connection.send({Packet::positive});
  return connection;
}

}  // namespace qel::test
