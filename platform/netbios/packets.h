// The packets of the RFC 1002 session service.
#pragma once

#include <optional>

#include "platform/netbios/netbios.h"

namespace qel::netbios {

enum class PacketType : std::uint8_t {
  message = 0x00,
  session_request = 0x81,
  positive_response = 0x82,
  negative_response = 0x83,
  keep_alive = 0x85,
};

// The one byte of a negative response.
enum class Rejection : std::uint8_t {
  caller_not_accepted = 0x81,
  called_name_not_present = 0x82,
  no_resources = 0x83,
  unspecified = 0x8F,
};

struct PacketHeader {
  Field<PacketType> type;
  U8 flags;  // the lowest bit would extend the length beyond what a message may have
  U8 length_high;
  U8 length_low;

  static PacketHeader of(PacketType type, std::size_t length) {
    return {type, 0, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  }
  std::size_t length() const { return std::size_t{length_high} << 8 | length_low; }
};
QEL_ASSERT_SIZE(PacketHeader, 4);

// A name without a scope, as one label with a letter for each half of a byte.
class EncodedName {
 public:
  explicit EncodedName(const Name& name) {
    for (std::size_t i = 0; i < Name::size(); ++i) {
      const auto byte = static_cast<unsigned char>(name[i]);
      letters_[2 * i] = static_cast<char>('A' + byte / 16);
      letters_[2 * i + 1] = static_cast<char>('A' + byte % 16);
    }
  }

  std::optional<Name> decode() const {
    if (length_ != sizeof letters_ || end_ != 0) return std::nullopt;
    Name name;
    for (std::size_t i = 0; i < sizeof letters_; ++i) {
      if (letters_[i] < 'A' || letters_[i] > 'P') return std::nullopt;
      name[i / 2] = static_cast<char>(name[i / 2] << 4 | (letters_[i] - 'A'));
    }
    return name;
  }

 private:
  U8 length_ = 2 * Name::size();
  char letters_[2 * Name::size()];
  U8 end_;
};

struct SessionRequest {
  EncodedName called;
  EncodedName calling;
};
QEL_ASSERT_SIZE(SessionRequest, 68);

}  // namespace qel::netbios
