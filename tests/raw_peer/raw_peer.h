// The other end of an RFC 1002 session, on plain sockets and without the code under test, so that it can
// check the bytes on the wire and send wrong ones.
#pragma once

#include <optional>
#include <string>

#include "platform/core/file_descriptor.h"
#include "platform/core/framed_stream.h"

namespace qel::test {

// A loopback address that only this test's process and its children use, so every test has all ports.
const std::string& own_host();

struct Packet {
  static constexpr unsigned char message = 0x00, request = 0x81, positive = 0x82, negative = 0x83,
                                 keep_alive = 0x85;
  unsigned char type = message;
  std::string body;

  std::string bytes() const;
  bool operator==(const Packet&) const = default;
};

Packet session_request(std::string called, std::string calling);

class RawConnection {
 public:
  explicit RawConnection(platform::FileDescriptor socket);
  explicit RawConnection(int port, const std::string& from_host = own_host());

  void write(std::string_view bytes) const;
  void send(const Packet& packet) const { write(packet.bytes()); }
  void send(std::string_view body) const { send({Packet::message, std::string(body)}); }
  // Nothing when the connection has ended. Running out of patience fails the test.
  std::optional<Packet> receive() const;
  // The next frame of the framing that the other transports' links share (platform/core/framed_stream.h).
  std::optional<platform::Frame> receive_frame() const;

  void close() { socket_ = {}; }
  void reset();

 private:
  std::optional<std::string> read(std::size_t length) const;

  platform::FileDescriptor socket_;
};

class RawListener {
 public:
  explicit RawListener(int port);
  // Takes the next call as it comes.
  RawConnection take() const;
  // Takes the next call, checks its names and answers it positively.
  RawConnection answer(const std::string& called, const std::string& calling) const;

 private:
  platform::FileDescriptor socket_;
};

}  // namespace qel::test
