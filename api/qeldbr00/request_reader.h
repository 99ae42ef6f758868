// A statement request as it arrives: every offset, count and length checked against the message before
// anything is read through it.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "qel/sql.h"

namespace qel::sql::server {

// One host variable: its type and what the request holds for it.
struct HostValue {
  std::uint16_t type = 0;
  std::uint16_t length = 0;
  std::uint16_t subtype = 0;
  bool null = false;
  ByteView bytes;  // the value with its length prefix, as the type lays it out
};

struct ReadRequest {
  MessageType code = MessageType::none;
  SqlHeader header;
  std::string_view text;  // without its zero
  std::optional<ResultControl> control;
  std::vector<HostValue> values;
};

// A status request: its function, its two resource names and its list of names.
struct ReadStatus {
  StatusBody body;
  std::vector<std::string_view> names;  // 8 characters each, without trailing blanks
};

std::optional<ReadStatus> read_status(ByteView data);
// A status request's data in the transfer form, made local for read_status().
Result decode_status(ByteView data, std::vector<std::byte>& local);

// Nothing when the request does not hold together. `data_part` begins with its length word; offsets count
// from `base` bytes before it: 0 for a request as the library builds it, the data part's offset for one
// that came in the transfer form and was made local.
std::optional<ReadRequest> read_request(MessageType code, ByteView data_part, std::uint32_t base = 0);

}  // namespace qel::sql::server
