// A TCP connection that carries packets.
#pragma once

#include <poll.h>

#include <mutex>
#include <vector>

#include "platform/core/file_descriptor.h"
#include "platform/netbios/packets.h"
#include "qel/semaphores.h"

namespace qel::netbios {

// One thread at a time may read; any number may send, hang up or abort.
class Connection {
 public:
  // The socket must not block.
  explicit Connection(platform::FileDescriptor socket);
  ~Connection();

  int descriptor() const { return socket_.get(); }

  // Reads what has arrived of the next packet, without waiting. One with more than `longest` bytes breaks
  // the connection.
  void read(std::size_t longest);
  bool has_packet() const { return received_ == sizeof header_ + header_.length(); }
  PacketType packet_type() const { return header_.type; }
  ByteView packet() const { return body_; }
  void drop_packet() { received_ = 0; }
  // Code::ok until reading has met the end of the connection.
  Code end() const { return end_; }
  // True as soon as the end has arrived, even behind data that are still to be read.
  bool is_ending() const;

  // Writes one whole packet. After a failure the connection is fit for no other.
  Code send(PacketType type, ByteView body, Deadline deadline = no_wait);

  // The peer gets what was sent, and then an orderly end.
  void hang_up();
  // The peer sees the connection break.
  void abort();

 private:
  bool fill(ByteSpan missing);

  platform::FileDescriptor socket_;
  std::mutex sending_;
  PacketHeader header_;
  std::vector<std::byte> body_;
  std::size_t received_ = 0;  // of header and body together
  Code end_ = Code::ok;
};

}  // namespace qel::netbios
