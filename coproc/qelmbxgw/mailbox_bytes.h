// What the gateway reads of bytes that come from outside: a request's data, from any program, and a record
// that a partner hands back, whose counts and pointers the partner may have set to anything.
#pragma once

#include <span>

#include "coproc/qelmbxgw/gateway.h"

namespace qel::coproc {

// False for a request shorter than its type reads, or with more data than its record can carry.
bool request_fits(std::uint16_t type, std::size_t length);

// The fields of a request, as far as its type has them.
struct RequestFields {
  std::uint32_t identifier = 0;
  std::uint16_t type = 0;
  std::uint16_t size = 0;  // to receive
  ByteView data;           // to send, or to set
  std::uint8_t byte = 0;
  std::uint32_t value = 0;
};
// None for a request that does not fit its type.
std::optional<RequestFields> read_request(ByteView request);

// The bytes of a receive record's answer: what the partner says it put, at most the buffer's size.
std::size_t received_length(const CommandBody& record, std::uint16_t buffer_size);

// The answer data of an "A" record: the partner's area, its address, and the names that the area points
// at. Only what lies whole in one block of core memory is read; anything else is left zero.
void copy_area_answer(const AreaBody& record, std::span<std::byte, answered_area_size> answer);

}  // namespace qel::coproc
