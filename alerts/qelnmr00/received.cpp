/*
 * Checks and describes what arrives from outside the request thread. Requests are copied into a
 * zeroed structure and refused when a count, length or offset does not fit the bytes received.
 * Records stay raw bytes: they are accepted by length and check byte, then prepared for
 * forwarding, and a template describes their layout when they travel on.
 */
#include "alerts/qelnmr00/received.h"

#include <cstring>

#include "alerts/qelnmr00/alert_vector.h"

namespace qel::alerts {

std::optional<AlertRequest> accepted_request(ByteView received) {
  if (received.size() < shortest_request) return std::nullopt;
  AlertRequest request{};
  // A short request leaves the rest of the structure zero; a longer one is cut to its size.
  std::memcpy(&request, received.data(), std::min(received.size(), sizeof request));
  if (request.check_byte != check_byte_of(request.moment)) return std::nullopt;
  if (request.text_count < 0 || request.text_count > static_cast<int>(most_inserts)) return std::nullopt;
  if (request.common_name_length > request.common_name.size()) return std::nullopt;
  // Counts the text bytes that really came. With 10 of them, an entry at offset 8 with length 3
  // ends at 11 and is refused. The length check above keeps the subtraction from going below zero.
  const std::size_t area_received =
      std::min(received.size(), sizeof request) - offsetof(AlertRequest, text_area);
  for (int entry = 0; entry < request.text_count; ++entry) {
    const AlertText& text = request.texts[entry];
    const std::size_t end = std::size_t{text.offset} + text.length;
    if (end > request.text_area.size() || end > area_received) return std::nullopt;
  }
  return request;
}

std::uint8_t record_check_byte(ByteView record) {
  AlertMoment moment;
  // Copied out, as the field need not be aligned within the record. The record must reach past it;
  // accepted_record checks the size first.
  std::memcpy(&moment, record.data() + moment_offset, sizeof moment);
  return check_byte_of(moment);
}

bool accepted_record(ByteView received) {
  if (received.size() < shortest_relayed_record) return false;
  const auto byte = [&](std::size_t at) { return std::to_integer<unsigned>(received[at]); };
  const unsigned length = byte(0) | byte(1) << 8;
  return length == (received.size() & 0xFFFF) && byte(check_byte_offset) == record_check_byte(received);
}

// Comes after accepted_record, which needs the check byte that is cleared here.
void prepare_record(ByteSpan record) {
  record[generic_flags_offset] |= std::byte{relayed_flag};
  record[check_byte_offset] = std::byte{0};
}

Template relayed_record_template(std::size_t length) {
  struct Element {
    std::size_t repeat;
    DataType type;
    std::size_t width;
  };
  constexpr DataType word = DataType::u16, octets = DataType::octets, characters = DataType::characters;
  // Length and key; the generic alert; date and time; this program's product set identifier; the start of
  // the sender's.
  constexpr Element beginning[] = {
      {1, word, 2},   {2, octets, 1},      {1, octets, 1},        {1, octets, 1},     {1, word, 2},
      {1, octets, 1}, {1, word, 2},        {1, DataType::u32, 4}, {10, octets, 1},    {3, octets, 1},
      {3, octets, 1}, {1, octets, 1},      {1, octets, 1},        {7, characters, 1}, {1, octets, 1},
      {1, octets, 1}, {30, characters, 1}, {1, octets, 1},        {1, octets, 1},     {6, characters, 1},
      {3, octets, 1}, {3, octets, 1},      {1, octets, 1},        {1, octets, 1},     {7, characters, 1},
  };
  // The widths in the table add up to 95, the shortest accepted record, so a record of 100 bytes
  // gets 5 more octets and one of 95 gets none.
  Template layout;
  for (const Element& element : beginning) layout.add(element.type, element.repeat, element.width);
  if (length > shortest_relayed_record) layout.add(octets, length - shortest_relayed_record);
  return layout;
}

}  // namespace qel::alerts
