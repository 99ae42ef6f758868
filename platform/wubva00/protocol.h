// What the interface and the stand-in receiver say to each other over the receiver's socket: one request
// and one answer for each call.
#pragma once

#include <sys/socket.h>

#include <cerrno>

#include "qel/fields.h"

namespace qel::host_product {

// The socket's name in the node's run directory.
inline constexpr const char* socket_name = "wubkspc";

// The vector's bytes follow a send.
struct WireRequest {
  U8 function;  // low byte of the call's function
  char destination;
  U16 length;
};
QEL_ASSERT_SIZE(WireRequest, 4);

// All zero: accepted.
struct WireAnswer {
  U8 digits[3];
  U16 words[3];

  bool accepted() const {
    for (int i = 0; i < 3; ++i)
      if (digits[i] != 0 || words[i] != 0) return false;
    return true;
  }
};
QEL_ASSERT_SIZE(WireAnswer, 9);

// Both give false when the other side has gone.
inline bool write_all(int connection, const void* data, std::size_t length) {
  const auto* bytes = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t written = send(connection, bytes, length, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

inline bool read_all(int connection, void* data, std::size_t length) {
  auto* bytes = static_cast<char*>(data);
  while (length > 0) {
    const ssize_t got = recv(connection, bytes, length, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    length -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace qel::host_product
