/*
 * Carries each WUBVA0C call over the receiver's socket as one request and one answer. An open
 * connects and keeps the connection in a session that belongs to the calling thread; send and
 * close use it, so they must come from the same thread. Calls out of order are refused here
 * without reaching the receiver. When the connection fails, the session is dropped and the caller
 * has to open again.
 */
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/core/file_descriptor.h"
#include "platform/core/node.h"
#include "platform/wubva00/protocol.h"
#include "platform/wubva00/wubva00.h"
#include "qel/host_product/code.h"

namespace qel::host_product {
namespace {

using platform::FileDescriptor;

using code::refused;

// A calling thread's session with the receiver: open, send and close in that order.
struct Session {
  FileDescriptor connection;
  // Set only once the receiver has accepted the open; a connection alone is not yet a session.
  bool open = false;
};
thread_local Session session;

// An unset node variable, a path too long for the address and a failed connect all give an empty
// descriptor, which WUBVA0C reports as 8, 53, 0.
FileDescriptor connect_to_receiver() {
  const char* node_directory = std::getenv(platform::node_variable);
  if (!node_directory) return {};
  const std::string path = platform::run_directory(node_directory) + "/" + socket_name;
  sockaddr_un address{.sun_family = AF_UNIX};
  if (path.size() >= sizeof address.sun_path) return {};
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  FileDescriptor connection(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connection ||
      connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return {};
  return connection;
}

Result fail(AlertRequestBlock& block, std::uint8_t digit_2, std::uint8_t digit_3) {
  block.failure_digit_1 = interface_failure;
  block.failure_digit_2 = digit_2;
  block.failure_digit_3 = digit_3;
  return refused;
}

// Clears the session first, so that the thread's next open is not taken for a second one.
Result unreachable(AlertRequestBlock& block) {
  session = {};
  return fail(block, not_reachable, 0);
}

// One exchange with the receiver; its refusal goes into the block.
Result exchange(AlertRequestBlock& block, const void* vector, std::uint16_t length) {
  // Only the low byte of the function travels: send, 0x0102, goes out as 2.
  const WireRequest request{static_cast<std::uint8_t>(static_cast<std::uint16_t>(block.function.get())),
                            static_cast<char>(block.destination.get()), length};
  WireAnswer answer{};
  // The bytes of a vector follow the request directly, and the answer is read last. A failure at
  // any step leaves the stream at an unknown place, so the connection is given up.
  if (!write_all(session.connection.get(), &request, sizeof request) ||
      (length > 0 && !write_all(session.connection.get(), vector, length)) ||
      !read_all(session.connection.get(), &answer, sizeof answer)) {
    return unreachable(block);
  }
  // An accepted call writes nothing into the block, so the result tells success, not the digits.
  if (answer.accepted()) return rc::ok;
  block.failure_digit_1 = answer.digits[0];
  block.failure_digit_2 = answer.digits[1];
  block.failure_digit_3 = answer.digits[2];
  for (int i = 0; i < 3; ++i) block.failure_words[i] = answer.words[i];
  return refused;
}

}  // namespace
}  // namespace qel::host_product

extern "C" qel::Result WUBVA0C(qel::host_product::AlertRequestBlock* block) noexcept {
  using namespace qel::host_product;
  // Without a block there is nowhere to put digits, so the result alone tells of the refusal.
  if (!block) return refused;
  switch (block->function.get()) {
    case Function::open: {
      if (session.open) return fail(*block, out_of_order, call_out_of_order);
      session.connection = connect_to_receiver();
      if (!session.connection) return unreachable(*block);
      const qel::Result result = exchange(*block, nullptr, 0);
      session.open = result == qel::rc::ok;
      // After a refused open the connection is still there and must go too.
      if (!session.open) session.connection = {};
      return result;
    }
    case Function::send: {
      if (!session.open) return fail(*block, out_of_order, call_out_of_order);
      // The vector's first word, low byte first, is its length.
      const auto* vector = static_cast<const unsigned char*>(block->data.get());
      if (!vector) return fail(*block, out_of_order, call_out_of_order);
      // The bytes 0x2C, 0x01 give 0x012C, so 300 bytes are sent, these two included.
      const auto length = static_cast<std::uint16_t>(vector[0] | vector[1] << 8);
      return exchange(*block, vector, length);
    }
    case Function::close: {
      if (!session.open) return fail(*block, out_of_order, call_out_of_order);
      const qel::Result result = exchange(*block, nullptr, 0);
      // The session ends even when the receiver refuses the close.
      session = {};
      return result;
    }
  }
  // Reached when the caller's block holds a function value outside the enumeration.
  return fail(*block, out_of_order, call_out_of_order);
}
