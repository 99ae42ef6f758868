/*
 * Splits a written text into up to sixteen digit characters, each standing for the value of its
 * place, and converts both ways, with the plain digits as fallback for what the text does not
 * cover.
 */
#include "alerts/tables/digits.h"

#include "qel/nls.h"

namespace qel::alerts {

DigitSet::DigitSet(std::string_view written) {
  constexpr std::size_t digit_count = 16;
  for (std::size_t at = 0; at < written.size() && characters_.size() < digit_count;) {
    const bool lead = QEL_TCHI(static_cast<unsigned char>(written[at])) == CharacterClass::lead_byte;
    // A lead byte at the very end has no partner and is kept as a one-byte character.
    const std::size_t length = lead && at + 1 < written.size() ? 2 : 1;
    characters_.emplace_back(written.substr(at, length));
    at += length;
  }
}

std::optional<DigitSet::Digit> DigitSet::read(std::string_view text) const {
  for (std::size_t value = 0; value < characters_.size(); ++value) {
    if (text.starts_with(characters_[value]))
      return Digit{static_cast<unsigned>(value), characters_[value].size()};
  }
  if (text.empty()) return std::nullopt;
  const std::size_t plain = plain_digits.find(text.front());
  if (plain == std::string_view::npos) return std::nullopt;
  return Digit{static_cast<unsigned>(plain), 1};
}

std::string DigitSet::write(unsigned value) const {
  // The mask keeps the index within the sixteen plain digits, so 17 is written as 1.
  return value < characters_.size() ? characters_[value] : std::string(1, plain_digits[value & 0xF]);
}

std::string DigitSet::four_digits(unsigned number) const {
  std::string text;
  // Digits above the thousands drop out: 12345 gives the digits 2345.
  for (unsigned divisor = 1000; divisor > 0; divisor /= 10) text += write(number / divisor % 10);
  return text;
}

}  // namespace qel::alerts
