// Whole reads and writes on the driver's connections, and records as bytes.
#pragma once

#include <sys/socket.h>

#include <cerrno>

#include "qel/fields.h"

namespace qel::map {

template <class Record>
ByteView as_bytes(const Record& record) {
  return {reinterpret_cast<const std::byte*>(&record), sizeof record};
}
template <class Record>
ByteSpan as_writable_bytes(Record& record) {
  return {reinterpret_cast<std::byte*>(&record), sizeof record};
}

inline bool write_all(int connection, ByteView data) {
  while (!data.empty()) {
    const ssize_t written = send(connection, data.data(), data.size(), MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data = data.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

inline bool read_all(int connection, ByteSpan data) {
  while (!data.empty()) {
    const ssize_t got = recv(connection, data.data(), data.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data = data.subspan(static_cast<std::size_t>(got));
  }
  return true;
}

}  // namespace qel::map
