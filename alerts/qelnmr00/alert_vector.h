// The management-services alert major vector that an alert request and its definition make: a generic
// alert, the event's date and time, the product set identifiers of this program and of the sender, the causes
// and actions, detailed data, a text message and the hierarchy. Words of the vector are low byte first.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "alerts/tables/definition.h"
#include "qel/alert_request.h"
#include "qel/log.h"

namespace qel::alerts {

namespace vector_key {
inline constexpr std::uint8_t generic_alert = 0x92;
inline constexpr std::uint8_t date_time = 0x01;
inline constexpr std::uint8_t product_set = 0x10;
inline constexpr std::uint8_t probable_causes = 0x93;
inline constexpr std::uint8_t user_causes = 0x94;
inline constexpr std::uint8_t install_causes = 0x95;
inline constexpr std::uint8_t failure_causes = 0x96;
inline constexpr std::uint8_t cause_undetermined = 0x97;
inline constexpr std::uint8_t detailed_data = 0x98;
inline constexpr std::uint8_t text_message = 0x31;
inline constexpr std::uint8_t hierarchy = 0x05;
}  // namespace vector_key

// Where the parts that forwarding and relaying change lie.
inline constexpr std::size_t vector_header_length = 4;
inline constexpr std::size_t check_byte_offset = 2;
inline constexpr std::size_t generic_alert_offset = 4;
inline constexpr std::size_t generic_flags_offset = generic_alert_offset + 2;
inline constexpr std::size_t date_time_offset = 15;
inline constexpr std::size_t moment_offset = date_time_offset + 4;
inline constexpr std::size_t hierarchy_length = 27;
inline constexpr std::size_t hierarchy_name_offset = 6;  // within the hierarchy: the node's network name
inline constexpr std::size_t hierarchy_flag_offset = 15;
inline constexpr std::uint8_t relayed_flag = 0x40, forwarded_hierarchy_flag = 0x81;

// The part of the text message that the country and message 508 give.
struct TextMessage {
  std::uint16_t code_page = 0;
  std::string text;
};

struct VectorInputs {
  const AlertRequest& request;
  const Definition& definition;
  bool workstation_flag = false;  // the larger buffer
  std::string product_name;       // of this program, up to 30 characters
  std::string hierarchy_name;     // the second entry of the hierarchy, 8 characters
  std::string alert_number_text;  // for messages
  // Message 508 with the three inserts, in at most `limit` bytes; nothing when there is none to be had.
  std::function<std::optional<TextMessage>(const std::vector<std::string>& inserts, std::size_t limit)> text;
  std::function<void(std::uint16_t message, LogClass log_class)> log;
};

struct BuiltVector {
  Result result = rc::ok;  // or vector_too_long, logged
  std::vector<std::uint8_t> bytes;
};

BuiltVector build_alert(const VectorInputs& inputs);

// CRC-32/BZIP2: polynomial 0x04C11DB7, preset to all ones, not reflected, inverted at the end.
std::uint32_t alert_id_crc32(std::size_t length, const std::uint8_t* bytes);

// The bytes from which the alert ID is computed: type, description and cause code points, high byte first.
std::vector<std::uint8_t> alert_id_input(const Definition& definition);

}  // namespace qel::alerts
