// What a caller of the stand-in host product sends to its receiver's socket: requests of any function,
// destination and length, cut off anywhere.
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/wubkspc/connection.h"
#include "platform/wubva00/wubva00.h"

// Plays both ends of a socket pair: a thread sends the input and drains the answers while this one
// serves the connection. An even size is served with a zeroed answer, an odd one with a refusal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qel::host_product;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
  std::thread caller([&] {
    for (std::size_t sent = 0; sent < size;) {
      const ssize_t written = send(ends[0], data + sent, size - sent, MSG_NOSIGNAL);
      if (written <= 0) break;
      sent += static_cast<std::size_t>(written);
    }
    // Ends only the sending side, so the server sees the end of the input while its answers can
    // still arrive.
    shutdown(ends[0], SHUT_WR);
    char answers[512];
    while (recv(ends[0], answers, sizeof answers, 0) > 0) {
    }
  });
  WireAnswer refusal{};
  refusal.digits[0] = interface_failure;
  std::size_t kept = 0;
  const VectorKeeper keep = [&](char destination, std::string_view vector) {
    if (destination != 'H' && destination != 'L' && destination != 'B') std::abort();
    if (vector.size() < 4) std::abort();
    kept += vector.size();
  };
  serve_connection(ends[1], size % 2 == 0 ? WireAnswer{} : refusal, keep);
  // Has to come before the join: the caller reads until this end closes.
  close(ends[1]);
  caller.join();
  close(ends[0]);
  return 0;
}
