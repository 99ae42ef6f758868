/*
 * Turns bytes from outside into checked fields, lengths and answers. A request goes through
 * read_request, which asks request_fits whether its length suits its type and only then reads at
 * the fixed offsets below. A partner's record goes the other way, into an answer: received_length
 * caps its count, and copy_area_answer follows its pointers, each tested by lies_whole first. No
 * state is kept between calls.
 */
#include "coproc/qelmbxgw/mailbox_bytes.h"

#include <algorithm>
#include <cstring>

namespace qel::coproc {
namespace {

constexpr std::size_t data_offset = 8, data_offset_with_size = 10, inquiry_data_offset = 13;
constexpr std::size_t most_inquiry_data = 255;
constexpr std::size_t area_names = 8, name_size = 18;
constexpr std::size_t first_names_at = 10, first_names_step = 14, second_names_at = 112,
                      second_names_step = 16;

// Within one allocated block of core memory, which another process may have written.
bool lies_whole(const std::byte* at, std::size_t size) {
  // The range test comes first, so block_end is asked only about an address inside core memory.
  if (!at || !in_core_memory(at, size)) return false;
  const std::byte* end = block_end(at);
  return end && end >= at + size;
}

void copy_area_name(std::byte* target, const std::byte* area, std::size_t pointer_at) {
  std::uint32_t value;
  // Copied out bytewise, since an offset such as 10 is not aligned for a 32-bit load.
  std::memcpy(&value, area + pointer_at, sizeof value);
  const auto* name = reinterpret_cast<const std::byte*>(Far<const char>::from_value(value).get());
  if (lies_whole(name, name_size)) std::memcpy(target, name, name_size);
}

}  // namespace

bool request_fits(std::uint16_t type, std::size_t length) {
  using namespace request_type;
  std::size_t least = sizeof(GatewayRequest);
  if (type == open_stream) least = data_offset_with_size;
  if (type == send_and_receive) least = data_offset_with_size + 1;
  if (type == send || type == set_byte) least = data_offset + 1;
  if (type == set_value) least = data_offset + sizeof(std::uint32_t);
  if (type == set_with_data) {
    // Only this type has an upper limit: 13 + 255 = 268 bytes pass, 269 do not.
    if (length > inquiry_data_offset + most_inquiry_data) return false;
    least = inquiry_data_offset;
  }
  return type >= first && type <= last && length >= least;
}

std::optional<RequestFields> read_request(ByteView request) {
  using namespace request_type;
  if (request.size() < sizeof(GatewayRequest)) return std::nullopt;
  GatewayRequest header;
  std::memcpy(&header, request.data(), sizeof header);
  RequestFields fields{.identifier = header.identifier, .type = header.type};
  if (!request_fits(fields.type, request.size())) return std::nullopt;
  const auto word_at = [&](std::size_t at) {
    std::uint16_t word;
    std::memcpy(&word, request.data() + at, sizeof word);
    return word;
  };
  const auto value_at = [&](std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, request.data() + at, sizeof value);
    return value;
  };
  switch (fields.type) {
    case open_stream:
      fields.size = word_at(data_offset);
      break;
    case send_and_receive:
      fields.size = word_at(data_offset);
      // A view into the request, not a copy: the request's bytes must outlive the fields.
      fields.data = request.subspan(data_offset_with_size);
      break;
    case send:
      fields.data = request.subspan(data_offset);
      break;
    case set_with_data:
      fields.byte = std::to_integer<std::uint8_t>(request[data_offset]);
      fields.value = value_at(data_offset + 1);
      fields.data = request.subspan(inquiry_data_offset);
      break;
    case set_byte:
      fields.byte = std::to_integer<std::uint8_t>(request[data_offset]);
      break;
    case set_value:
      fields.value = value_at(data_offset);
      break;
    default:
      break;
  }
  return fields;
}

std::size_t received_length(const CommandBody& record, std::uint16_t buffer_size) {
  // With 5000 reported for a buffer of 8, the result is 8.
  return std::min<std::size_t>(record.received, buffer_size);
}

void copy_area_answer(const AreaBody& record, std::span<std::byte, answered_area_size> answer) {
  // Zeroed first, since the early return and each skipped name leave their bytes untouched.
  std::ranges::fill(answer, std::byte{0});
  const Far<std::byte> pointer = record.area;
  // The address is answered even when the area it points at fails the test below.
  std::memcpy(answer.data() + partner_area_size, &pointer, sizeof pointer);
  const std::byte* area = pointer.get();
  if (!lies_whole(area, partner_area_size)) return;
  std::memcpy(answer.data(), area, partner_area_size);
  std::byte* names = answer.data() + partner_area_size + sizeof pointer;
  for (std::size_t name = 0; name < area_names; ++name) {
    copy_area_name(names + name * name_size, area, first_names_at + first_names_step * name);
    // The second eight names follow the first: for name 3 the pointer is read at 112 + 16 * 3 =
    // 160, and the text lands in slot 11, 198 bytes into the names.
    copy_area_name(names + (area_names + name) * name_size, area, second_names_at + second_names_step * name);
  }
}

}  // namespace qel::coproc
