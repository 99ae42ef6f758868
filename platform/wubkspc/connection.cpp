#include "platform/wubkspc/connection.h"

#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "platform/wubva00/wubva00.h"

namespace qel::host_product {
namespace {

bool answer(int connection, const WireAnswer& answer) {
  return write_all(connection, &answer, sizeof answer);
}

bool known_destination(char destination) {
  return destination == static_cast<char>(Destination::host) ||
         destination == static_cast<char>(Destination::workstation) ||
         destination == static_cast<char>(Destination::both);
}

// A vector's first word, low byte first, is its length, and it has at least its header.
bool whole_vector(std::string_view vector) {
  constexpr std::size_t header_length = 4;
  return vector.size() >= header_length &&
         (static_cast<unsigned char>(vector[0]) | static_cast<unsigned char>(vector[1]) << 8) ==
             static_cast<int>(vector.size());
}

}  // namespace

void serve_connection(int connection, const WireAnswer& answer_to_sends, const VectorKeeper& keep) {
  constexpr std::uint8_t open = 0x01, send_vector = 0x02, close = 0x04;
  WireAnswer malformed{};
  malformed.digits[0] = interface_failure;
  malformed.digits[1] = out_of_order;
  malformed.digits[2] = call_out_of_order;
  std::string vector;
  for (;;) {
    WireRequest request{};
    if (!read_all(connection, &request, sizeof request)) return;
    vector.resize(request.length);
    if (request.length > 0 && !read_all(connection, vector.data(), vector.size())) return;
    const std::uint8_t function = request.function;
    if (function == open || function == close) {
      if (!answer(connection, request.length == 0 ? WireAnswer{} : malformed)) return;
    } else if (function == send_vector && known_destination(request.destination) && whole_vector(vector)) {
      if (answer_to_sends.accepted()) keep(request.destination, vector);
      if (!answer(connection, answer_to_sends)) return;
    } else {
      answer(connection, malformed);
      return;
    }
  }
}

}  // namespace qel::host_product
