// What the request thread receives from outside its own program: alert requests of the node's programs and
// alert records relayed by other nodes, checked before anything of them is read.
#pragma once

#include <optional>

#include "qel/alert_request.h"
#include "qel/record_template.h"

namespace qel::alerts {

inline constexpr std::size_t receive_buffer_size = 1024;
inline constexpr std::size_t shortest_request = offsetof(AlertRequest, text_area) + 1;
// The fixed beginning that the relayed-record template describes.
inline constexpr std::size_t shortest_relayed_record = 95;

// The request, when its length, check byte, text entries and name length can be trusted.
std::optional<AlertRequest> accepted_request(ByteView received);

// A relayed record says its own length and carries the check byte of its date and time.
bool accepted_record(ByteView received);

// The check byte that a travelling record carries, from its date and time.
std::uint8_t record_check_byte(ByteView record);

// Marks a received record as relayed and takes its check byte out again.
void prepare_record(ByteSpan record);

// The template of a relayed record of `length` bytes: its fixed beginning by fields, the rest as octets.
Template relayed_record_template(std::size_t length);

}  // namespace qel::alerts
