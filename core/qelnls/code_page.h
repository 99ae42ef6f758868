// The node's PC code page as the string functions see it: which bytes lead a double-byte character.
#pragma once

#include "qel/nls.h"

namespace qel::nls {

inline constexpr WideChar double_byte_blank = 0x8140;

// The node's segment, or one for plain ASCII that is marked as not valid.
const NlsSegment& segment() noexcept;

inline std::uint8_t byte_at(const char* text, std::size_t index = 0) {
  return static_cast<std::uint8_t>(text[index]);
}
inline WideChar wide(std::uint8_t lead, std::uint8_t second) {
  return static_cast<WideChar>(lead << 8 | second);
}
inline bool is_double(WideChar character) { return character > UINT8_MAX; }
inline std::int16_t sign_of(int difference) {
  return static_cast<std::int16_t>((difference > 0) - (difference < 0));
}

inline std::size_t length_of(const char* text, std::int16_t length) {
  return length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
}

class CodePage {
 public:
  CodePage() : data_(segment()) {}

  const NlsSegment& data() const { return data_; }
  bool double_byte() const { return data_.double_byte != 0 && data_.lead_bytes[0].first != 0; }

  // Only the first two ranges count.
  bool is_lead(std::uint8_t byte) const {
    const auto within = [byte](LeadByteRange range) { return byte >= range.first && byte <= range.last; };
    return byte != 0 && double_byte() && (within(data_.lead_bytes[0]) || within(data_.lead_bytes[1]));
  }
  bool is_lead(char byte) const { return is_lead(static_cast<std::uint8_t>(byte)); }

  // Of the character at `text`. A lead byte before the terminator is a broken character of one byte.
  std::size_t width_at(const char* text) const { return is_lead(text[0]) && text[1] != '\0' ? 2 : 1; }
  WideChar character_at(const char* text) const {
    return width_at(text) == 2 ? wide(byte_at(text), byte_at(text, 1)) : byte_at(text);
  }

  // Single byte, lead byte, second byte, or cut off for a terminator behind a lead byte.
  CharacterClass class_at(const char* text, std::size_t position) const {
    std::size_t start = 0;
    while (double_byte() && start < position) start += is_lead(text[start]) ? 2 : 1;
    if (start > position)
      return text[position] != '\0' ? CharacterClass::second_byte : CharacterClass::cut_off;
    return double_byte() && is_lead(text[position]) ? CharacterClass::lead_byte : CharacterClass::single_byte;
  }

  // Every byte of the field, zeros too; a lead byte at its end stands alone.
  std::u16string characters_of(std::string_view field) const;
  void make_whole(std::span<char> field) const;
  void to_upper(std::span<char> text) const;

 private:
  const NlsSegment& data_;
};

}  // namespace qel::nls
