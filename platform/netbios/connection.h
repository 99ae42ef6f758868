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

  // Reads what has arrived, without waiting: the rest of the next packet, and whatever follows it. A packet
  // with more than `longest` bytes breaks the connection.
  void read(std::size_t longest);
  bool has_packet() const;
  // These two for the packet that has_packet() found.
  PacketType packet_type() const { return front_header()->type; }
  ByteView packet() const { return pending().subspan(sizeof(PacketHeader), front_header()->length()); }
  // Goes on to the packet after it.
  void drop_packet();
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
  ByteView pending() const { return ByteView(input_).subspan(taken_, filled_ - taken_); }
  const PacketHeader* front_header() const { return record_in<PacketHeader>(pending()); }
  // Breaks the connection when the packet in front is not one that may come here.
  void check_front(std::size_t longest);
  // Goes past the packet in front, which has_packet() found.
  void take_front();
  void pass_keep_alives();
  // Moves what is pending to the start, and makes room for the whole packet in front.
  void make_room();

  platform::FileDescriptor socket_;
  std::mutex sending_;
  // What has been received and not yet dropped lies from taken_ to filled_.
  std::vector<std::byte> input_;
  std::size_t taken_ = 0;
  std::size_t filled_ = 0;
  Code end_ = Code::ok;
};

}  // namespace qel::netbios
